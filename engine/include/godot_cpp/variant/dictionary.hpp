#pragma once

#include <cstdint>
#include <memory>

namespace godot {

class Variant;
class Array;

namespace internal {
struct DictionaryData;
}

// A map of Variant keys to Variant values in insertion order. Copies share their
// contents, as the engine's dictionaries do; duplicate() makes an independent copy.
class Dictionary {
public:
    Dictionary();
    Dictionary(const Dictionary& p_other) = default;
    Dictionary& operator=(const Dictionary& p_other) = default;

    int64_t size() const;
    bool is_empty() const;
    void clear();
    bool has(const Variant& p_key) const;
    bool has_all(const Array& p_keys) const;
    bool erase(const Variant& p_key);
    Variant get(const Variant& p_key, const Variant& p_default) const;
    const Variant& operator[](const Variant& p_key) const;
    Variant& operator[](const Variant& p_key);
    Array keys() const;
    Array values() const;
    void merge(const Dictionary& p_other, bool p_overwrite = false);
    Dictionary duplicate(bool p_deep = false) const;
    bool operator==(const Dictionary& p_other) const;
    bool operator!=(const Dictionary& p_other) const { return !(*this == p_other); }

private:
    std::shared_ptr<internal::DictionaryData> data;
};

} // namespace godot

#include <godot_cpp/variant/variant.hpp>
