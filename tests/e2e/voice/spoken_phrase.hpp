#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace voice_e2e {

// The voice tests' phrase.
constexpr const char* PHRASE = "Brondavel voice check, one two three four five.";

// `text` spoken by espeak-ng and converted by sox into what SDL's disk driver
// reads: raw 48 kHz mono signed 16-bit little-endian samples, in
// `dir`/`name`.raw. An empty path when either tool fails.
std::filesystem::path speak(const std::filesystem::path& dir, const std::string& name, const std::string& text);

// A raw signed 16-bit little-endian file (what SDL's disk driver reads and
// writes); signal_alignment::read_samples reads one.
void write_samples(const std::filesystem::path& path, const std::vector<int16_t>& samples);

} // namespace voice_e2e
