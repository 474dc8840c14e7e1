#include "util/random_util.hpp"

#include <boost/random/uniform_int_distribution.hpp>
#include <boost/random/uniform_real_distribution.hpp>

#include <chrono>

namespace {

uint32_t clock_seed() {
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
    return static_cast<uint32_t>(nanoseconds.count());
}

} // namespace

RandomUtil* RandomUtil::get_instance() {
    static RandomUtil instance(clock_seed());
    return &instance;
}

RandomUtil::RandomUtil(uint32_t seed) : engine(seed) {}

// The real distributions redraw until the result falls below max, which never
// happens for an empty range: such a range yields min.
float RandomUtil::randf_range(float min, float max) const {
    if (!(min < max)) {
        return min;
    }
    return boost::random::uniform_real_distribution<float>(min, max)(engine);
}

double RandomUtil::randd_range(double min, double max) const {
    if (!(min < max)) {
        return min;
    }
    return boost::random::uniform_real_distribution<double>(min, max)(engine);
}

int RandomUtil::randi_range(int min, int max) const {
    if (max < min) {
        return min;
    }
    return boost::random::uniform_int_distribution<int>(min, max)(engine);
}

unsigned int RandomUtil::randui_range(unsigned int min, unsigned int max) const {
    if (max < min) {
        return min;
    }
    return boost::random::uniform_int_distribution<unsigned int>(min, max)(engine);
}
