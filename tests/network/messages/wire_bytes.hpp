#pragma once

// Byte builders for game messages as they must appear on the wire, written
// from the message layouts independently of the code under test.

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace wire {

using Bytes = std::vector<uint8_t>;

inline void append(Bytes& out, const Bytes& more) {
    out.reserve(out.size() + more.size());
    out.insert(out.end(), more.begin(), more.end());
}

inline Bytes le(uint64_t value, int width) {
    Bytes out;
    for (int i = 0; i < width; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    return out;
}

inline Bytes i64(int64_t value) { return le(static_cast<uint64_t>(value), 8); }
inline Bytes i32(int32_t value) { return le(static_cast<uint32_t>(value), 4); }
inline Bytes u32(uint32_t value) { return le(value, 4); }
inline Bytes f32(float value) { return le(std::bit_cast<uint32_t>(value), 4); }
inline Bytes zeros(int count) { return Bytes(static_cast<size_t>(count), 0); }

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        append(out, part);
    }
    return out;
}

inline Bytes vec3(float x, float y, float z) { return concat({f32(x), f32(y), f32(z)}); }

// A message whose member is a struct: 24 bytes of head, then the struct.
inline Bytes struct_message(uint8_t type, const Bytes& member) {
    Bytes out = {12, 0, 0,  0,                // root offset
                 8,  0, 12, 0,   11, 0, 4, 0, // vtable: size, table size, type at 11, member at 4
                 8,  0, 0,  0,                // table: back to the vtable
                 8,  0, 0,  0,                // member at byte 24
                 0,  0, 0,  type};
    append(out, member);
    return out;
}

// A message whose member is a table with one vector: 40 bytes of head, then
// the elements (already padded).
inline Bytes table_message(uint8_t type, uint32_t count, const Bytes& elements) {
    Bytes out = {12, 0,    0,  0,             // root offset
                 8,  0,    10, 0, 9, 0, 4, 0, // root vtable
                 8,  0,    0,  0,             // root table: back to its vtable
                 12, 0,    0,  0,             // member at byte 28
                 0,  type, 6,  0, 8, 0, 4, 0, // member vtable
                 6,  0,    0,  0,             // member table: back to its vtable
                 4,  0,    0,  0};            // vector at byte 36
    append(out, u32(count));
    append(out, elements);
    return out;
}

inline Bytes enemy_location(int64_t id, uint32_t type, bool alive, int64_t target, const Bytes& position) {
    return concat({i64(id), u32(type), Bytes{static_cast<uint8_t>(alive), 0, 0, 0}, i64(target), position, zeros(4)});
}

inline std::string_view view(const Bytes& bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

} // namespace wire
