#pragma once

#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/vector2.hpp>
#include <godot_cpp/variant/vector3.hpp>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace godot {
namespace internal {

// Storage shared by the packed array types: a contiguous array of one element type
// with value semantics.
template <typename T, typename Derived>
class PackedArrayBase {
public:
    PackedArrayBase() = default;
    PackedArrayBase(std::initializer_list<T> p_init) : data(p_init) {}

    int64_t size() const { return static_cast<int64_t>(data.size()); }
    bool is_empty() const { return data.empty(); }
    void clear() { data.clear(); }
    int64_t resize(int64_t p_size) {
        data.resize(static_cast<size_t>(p_size));
        return 0;
    }
    bool push_back(const T& p_value) {
        data.push_back(p_value);
        return true;
    }
    bool append(const T& p_value) { return push_back(p_value); }
    void append_array(const Derived& p_other) { data.insert(data.end(), p_other.data.begin(), p_other.data.end()); }
    void set(int64_t p_index, const T& p_value) { data.at(static_cast<size_t>(p_index)) = p_value; }
    T get(int64_t p_index) const { return data.at(static_cast<size_t>(p_index)); }
    const T& operator[](int64_t p_index) const { return data[static_cast<size_t>(p_index)]; }
    T& operator[](int64_t p_index) { return data[static_cast<size_t>(p_index)]; }
    const T* ptr() const { return data.data(); }
    T* ptrw() { return data.data(); }
    bool has(const T& p_value) const { return std::find(data.begin(), data.end(), p_value) != data.end(); }
    int64_t find(const T& p_value, int64_t p_from = 0) const {
        for (size_t i = static_cast<size_t>(std::max<int64_t>(p_from, 0)); i < data.size(); ++i) {
            if (data[i] == p_value) {
                return static_cast<int64_t>(i);
            }
        }
        return -1;
    }
    void remove_at(int64_t p_index) { data.erase(data.begin() + p_index); }
    int64_t insert(int64_t p_index, const T& p_value) {
        data.insert(data.begin() + p_index, p_value);
        return 0;
    }
    void fill(const T& p_value) { std::fill(data.begin(), data.end(), p_value); }
    void reverse() { std::reverse(data.begin(), data.end()); }
    Derived slice(int64_t p_begin, int64_t p_end = INT32_MAX) const {
        Derived out;
        int64_t n = size();
        if (p_begin < 0) {
            p_begin += n;
        }
        if (p_end < 0) {
            p_end += n;
        }
        p_begin = std::clamp<int64_t>(p_begin, 0, n);
        p_end = std::clamp<int64_t>(p_end, 0, n);
        if (p_end > p_begin) {
            out.data.assign(data.begin() + p_begin, data.begin() + p_end);
        }
        return out;
    }
    bool operator==(const Derived& p_other) const { return data == p_other.data; }
    bool operator!=(const Derived& p_other) const { return data != p_other.data; }

    typename std::vector<T>::const_iterator begin() const { return data.begin(); }
    typename std::vector<T>::const_iterator end() const { return data.end(); }
    typename std::vector<T>::iterator begin() { return data.begin(); }
    typename std::vector<T>::iterator end() { return data.end(); }

protected:
    std::vector<T> data;
};

} // namespace internal

#define GODOT_STANDIN_PACKED_ARRAY(m_name, m_type)                                                                     \
    class m_name : public internal::PackedArrayBase<m_type, m_name> {                                                  \
    public:                                                                                                            \
        using internal::PackedArrayBase<m_type, m_name>::PackedArrayBase;                                              \
        m_name() = default;                                                                                            \
    };

GODOT_STANDIN_PACKED_ARRAY(PackedByteArray, uint8_t)
GODOT_STANDIN_PACKED_ARRAY(PackedInt32Array, int32_t)
GODOT_STANDIN_PACKED_ARRAY(PackedInt64Array, int64_t)
GODOT_STANDIN_PACKED_ARRAY(PackedFloat32Array, float)
GODOT_STANDIN_PACKED_ARRAY(PackedFloat64Array, double)
GODOT_STANDIN_PACKED_ARRAY(PackedStringArray, String)
GODOT_STANDIN_PACKED_ARRAY(PackedVector2Array, Vector2)
GODOT_STANDIN_PACKED_ARRAY(PackedVector3Array, Vector3)
GODOT_STANDIN_PACKED_ARRAY(PackedColorArray, Color)

#undef GODOT_STANDIN_PACKED_ARRAY

} // namespace godot
