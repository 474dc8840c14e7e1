#pragma once

#include <boost/random/mersenne_twister.hpp>

#include <cstdint>

// The process's random source: one MT19937 engine with uniform draws from a
// range. Draws share the engine and take no lock: draw on one thread only (the
// main thread).
class RandomUtil {
public:
    // The process-wide instance, seeded on first use from the low 32 bits of the
    // system clock in nanoseconds.
    static RandomUtil* get_instance();

    // An engine seeded with the value by the standard MT19937 seeding.
    explicit RandomUtil(uint32_t seed);

    // Uniform in [min, max); min when the range is empty (min >= max).
    float randf_range(float min, float max) const;
    double randd_range(double min, double max) const;
    // Uniform over min to max, both included; min when max < min. A range of
    // one value draws nothing.
    int randi_range(int min, int max) const;
    unsigned int randui_range(unsigned int min, unsigned int max) const;

private:
    mutable boost::random::mt19937 engine;
};
