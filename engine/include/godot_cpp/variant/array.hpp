#pragma once

#include <cstdint>
#include <memory>

namespace godot {

class Variant;
class String;

namespace internal {
struct ArrayData;
}

// A list of Variants. Copies share their contents, as the engine's arrays do;
// duplicate() makes an independent copy.
class Array {
public:
    Array();
    Array(const Array& p_other) = default;
    Array& operator=(const Array& p_other) = default;

    int64_t size() const;
    bool is_empty() const;
    void clear();
    int64_t resize(int64_t p_size);
    void push_back(const Variant& p_value);
    void append(const Variant& p_value);
    void append_array(const Array& p_other);
    void push_front(const Variant& p_value);
    Variant pop_back();
    Variant pop_front();
    int64_t insert(int64_t p_position, const Variant& p_value);
    void remove_at(int64_t p_position);
    void erase(const Variant& p_value);
    Variant front() const;
    Variant back() const;
    bool has(const Variant& p_value) const;
    int64_t find(const Variant& p_what, int64_t p_from = 0) const;
    int64_t count(const Variant& p_value) const;
    Variant get(int64_t p_index) const;
    void set(int64_t p_index, const Variant& p_value);
    const Variant& operator[](int64_t p_index) const;
    Variant& operator[](int64_t p_index);
    Array duplicate(bool p_deep = false) const;
    Array slice(int64_t p_begin, int64_t p_end = INT32_MAX) const;
    void reverse();
    bool operator==(const Array& p_other) const;
    bool operator!=(const Array& p_other) const { return !(*this == p_other); }
    // True when both share the same contents.

private:
    std::shared_ptr<internal::ArrayData> data;
};

// An Array whose elements are of one type (the engine checks element types; this
// stand-in keeps the interface).
template <typename T>
class TypedArray : public Array {
public:
    TypedArray() = default;
    TypedArray(const Array& p_array) : Array(p_array) {}
};

} // namespace godot

#include <godot_cpp/variant/variant.hpp>
