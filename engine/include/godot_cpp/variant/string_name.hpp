#pragma once

#include <godot_cpp/variant/string.hpp>

namespace godot {

namespace internal {
struct StringNameEntry;
}

// An interned name: equal names share one entry, so comparison is by identity.
class StringName {
public:
    StringName() = default;
    StringName(const char* p_latin1);
    StringName(const String& p_text);
    StringName(const char32_t* p_utf32) : StringName(String(p_utf32)) {}

    bool operator==(const StringName& p_other) const { return entry == p_other.entry; }
    bool operator!=(const StringName& p_other) const { return entry != p_other.entry; }
    bool operator==(const String& p_other) const;
    bool operator!=(const String& p_other) const { return !(*this == p_other); }
    bool operator==(const char* p_other) const { return *this == StringName(p_other); }
    bool operator!=(const char* p_other) const { return !(*this == p_other); }
    // Orders by identity, not alphabetically.
    bool operator<(const StringName& p_other) const { return entry < p_other.entry; }

    bool is_empty() const { return entry == nullptr; }
    uint32_t hash() const;
    int64_t length() const { return text().length(); }

private:
    friend class String;
    const String& text() const;

    const internal::StringNameEntry* entry = nullptr;
};

} // namespace godot
