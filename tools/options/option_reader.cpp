#include "tool_options/option_reader.hpp"

bool OptionReader::next() {
    if (started) {
        ++index;
    }
    started = true;
    return index < args.size();
}

bool OptionReader::value(std::string& r_value, std::string& r_error) {
    if (index + 1 >= args.size()) {
        r_error = option() + " needs a value";
        return false;
    }
    r_value = args[++index];
    return true;
}
