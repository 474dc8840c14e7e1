#include "spoken_phrase.hpp"

#include <cstdlib>
#include <fstream>

namespace voice_e2e {

namespace {

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

} // namespace

std::filesystem::path speak(const std::filesystem::path& dir, const std::string& name, const std::string& text) {
    const auto wav = dir / (name + ".wav");
    const auto raw = dir / (name + ".raw");
    const std::string speak = "espeak-ng -w " + quoted(wav) + " '" + text + "'";
    const std::string convert =
        "sox " + quoted(wav) + " -r 48000 -c 1 -b 16 -e signed-integer -L -t raw " + quoted(raw);
    if (std::system(speak.c_str()) != 0 || std::system(convert.c_str()) != 0) {
        return {};
    }
    return raw;
}

void write_samples(const std::filesystem::path& path, const std::vector<int16_t>& samples) {
    std::ofstream out(path, std::ios::binary);
    for (const int16_t sample : samples) {
        const auto value = static_cast<uint16_t>(sample);
        const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
        out.write(bytes, 2);
    }
}

} // namespace voice_e2e
