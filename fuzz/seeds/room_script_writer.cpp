#include "room_script_writer.hpp"

#include <stdexcept>

namespace fuzz_seeds {

void RoomScriptWriter::operation(uint8_t client, room_script::Operation operation) {
    if (client < 1 || client > room_script::CLIENTS) {
        throw std::out_of_range("no such client in a room script");
    }
    script.push_back(static_cast<char>((client - 1) * 8 + operation));
}

RoomScriptWriter& RoomScriptWriter::connect(uint8_t client) {
    operation(client, room_script::CONNECT);
    return *this;
}

RoomScriptWriter& RoomScriptWriter::disconnect(uint8_t client) {
    operation(client, room_script::DISCONNECT);
    return *this;
}

RoomScriptWriter& RoomScriptWriter::tick(uint8_t seconds) {
    operation(1, room_script::TICK);
    script.push_back(static_cast<char>(seconds));
    return *this;
}

RoomScriptWriter& RoomScriptWriter::frame(uint8_t client, std::string_view bytes) {
    if (bytes.size() > 255) {
        throw std::length_error("a room script's frame holds at most 255 bytes");
    }
    operation(client, room_script::FRAME);
    script.push_back(static_cast<char>(bytes.size()));
    script.append(bytes);
    return *this;
}

RoomScriptWriter& RoomScriptWriter::send(uint8_t client, const sync_events::SyncEvent& request) {
    flatbuffers::FlatBufferBuilder builder;
    return frame(client, request.serialise(builder));
}

RoomScriptWriter& RoomScriptWriter::answer_ice(uint8_t client) {
    operation(client, room_script::ANSWER_ICE);
    return *this;
}

RoomScriptWriter& RoomScriptWriter::join_sent_room(uint8_t client, uint8_t index) {
    operation(client, room_script::REQUEST);
    // kind, choice (unused by a join of a sent key), flags (bit 0 clear: a sent key), the key's index
    script.push_back(static_cast<char>(room_script::JOIN));
    script.push_back(0);
    script.push_back(0);
    script.push_back(static_cast<char>(index));
    return *this;
}

} // namespace fuzz_seeds
