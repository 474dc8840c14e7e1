#pragma once

#include "sync_message_generated.h"

#include <flatbuffers/flatbuffers.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sync_test {

using Bytes = std::vector<uint8_t>;

// The finished buffer of a builder, copied.
Bytes bytes_of(const flatbuffers::FlatBufferBuilder& builder);

// A root of the given kind whose member is `member` (0: no member).
Bytes finish_root(flatbuffers::FlatBufferBuilder& builder, uint8_t kind, flatbuffers::Offset<void> member);

// A root of the given kind whose member is a table without fields.
Bytes root_with_empty_table(uint8_t kind);

// A hand-laid root of the given kind whose member is `struct_size` zero
// bytes placed `struct_at` bytes from the start of the buffer (at least 24).
// Lets tests place a struct at a chosen alignment.
Bytes root_with_struct_at(uint8_t kind, size_t struct_size, size_t struct_at);

// Whether the table carries the field whose vtable entry is `vt`.
template <typename Table>
bool has_field(const Table* table, flatbuffers::voffset_t vt) {
    return reinterpret_cast<const flatbuffers::Table*>(table)->CheckField(vt);
}

bool verifies(const Bytes& bytes);

} // namespace sync_test
