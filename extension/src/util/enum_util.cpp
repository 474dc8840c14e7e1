#include "util/enum_util.hpp"

#include <algorithm>

EnumNameTable::EnumNameTable(std::initializer_list<std::pair<int64_t, std::string_view>> list) {
    entries.reserve(list.size());
    for (const auto& [value, text] : list) {
        entries.emplace_back(value, std::string(text));
    }
    sort();
}

void EnumNameTable::sort() {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
}

std::string_view EnumNameTable::get(int64_t value) const {
    const auto it = std::lower_bound(entries.begin(), entries.end(), value,
                                     [](const auto& entry, int64_t wanted) { return entry.first < wanted; });
    if (it == entries.end() || it->first != value) {
        return {};
    }
    return it->second;
}
