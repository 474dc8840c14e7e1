#include "sync_message_test_util.hpp"

#include "sync/sync_events/sync_message_reader.hpp"

#include <cstring>

namespace sync_test {

Bytes bytes_of(const flatbuffers::FlatBufferBuilder& builder) {
    const uint8_t* data = builder.GetBufferPointer();
    return Bytes(data, data + builder.GetSize());
}

Bytes finish_root(flatbuffers::FlatBufferBuilder& builder, uint8_t kind, flatbuffers::Offset<void> member) {
    flatsync::SyncMessageBuilder root(builder);
    if (!member.IsNull()) {
        root.add_message(member);
    }
    root.add_message_type(static_cast<flatsync::SYNC_MESSAGE_TYPE>(kind));
    builder.Finish(root.Finish());
    return bytes_of(builder);
}

Bytes root_with_empty_table(uint8_t kind) {
    flatbuffers::FlatBufferBuilder builder;
    const auto start = builder.StartTable();
    const flatbuffers::Offset<void> member(builder.EndTable(start));
    return finish_root(builder, kind, member);
}

namespace {

template <typename T>
void put(Bytes& bytes, size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}

} // namespace

Bytes root_with_struct_at(uint8_t kind, size_t struct_size, size_t struct_at) {
    // 0: root offset -> 12; 4: vtable {8, 12, message_type at +8, message at +4};
    // 12: table (soffset to the vtable, message offset, message_type byte).
    Bytes bytes(struct_at + struct_size, 0);
    put<uint32_t>(bytes, 0, 12);
    put<uint16_t>(bytes, 4, 8);
    put<uint16_t>(bytes, 6, 12);
    put<uint16_t>(bytes, 8, 8);
    put<uint16_t>(bytes, 10, 4);
    put<int32_t>(bytes, 12, 8);
    put<uint32_t>(bytes, 16, static_cast<uint32_t>(struct_at - 16));
    bytes[20] = kind;
    return bytes;
}

bool verifies(const Bytes& bytes) { return sync_events::verify_sync_message(bytes.data(), bytes.size()) != nullptr; }

} // namespace sync_test
