#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

// A transparent hash of string views: equal to std::hash of an equal
// std::string, so maps keyed by std::string can be searched with views.
struct StringHash {
    using is_transparent = void;

    size_t operator()(const std::string_view& text) const { return std::hash<std::string_view>{}(text); }
};
