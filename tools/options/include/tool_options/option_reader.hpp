#pragma once

#include <charconv>
#include <string>
#include <system_error>
#include <vector>

// Reads a program's arguments (without the program's name) one option at a
// time; an option that takes a value takes the argument after it.
class OptionReader {
public:
    explicit OptionReader(const std::vector<std::string>& p_args) : args(p_args) {}

    // Moves to the next option; false once every argument has been read.
    bool next();
    // The option moved to.
    const std::string& option() const { return args[index]; }
    // Takes the argument after the option as its value; false, with r_error
    // set, when the option is the last argument.
    bool value(std::string& r_value, std::string& r_error);

private:
    const std::vector<std::string>& args;
    size_t index = 0;
    bool started = false;
};

// Reads all of `p_text` as a number (std::from_chars: digits in the C locale,
// a leading '-' only, no spaces); false when the text is empty, out of range
// or holds anything beyond the number.
template <typename T>
bool parse_number(const std::string& p_text, T& r_value) {
    const char* end = p_text.data() + p_text.size();
    const auto [ptr, ec] = std::from_chars(p_text.data(), end, r_value);
    return ec == std::errc() && ptr == end;
}
