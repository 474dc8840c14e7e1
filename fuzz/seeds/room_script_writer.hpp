#pragma once

#include "room_script.hpp"

#include "sync/sync_events/sync_event.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz_seeds {

// Writes a script of the room_service fuzz target (room_script.hpp), one
// operation a call. Clients are 1 to room_script::CLIENTS.
class RoomScriptWriter {
public:
    RoomScriptWriter& connect(uint8_t client);
    RoomScriptWriter& disconnect(uint8_t client);
    RoomScriptWriter& tick(uint8_t seconds);
    // One received frame as is; throws std::length_error beyond 255 bytes.
    RoomScriptWriter& frame(uint8_t client, std::string_view bytes);
    // A request as the game's client writes it, as one frame.
    RoomScriptWriter& send(uint8_t client, const sync_events::SyncEvent& request);
    // The client answers the ICE messages it got so far as the game does.
    RoomScriptWriter& answer_ice(uint8_t client);
    // A join of the room of the index-th room key the server sent (in the
    // order the snapshots were sent, repeats included).
    RoomScriptWriter& join_sent_room(uint8_t client, uint8_t index);

    const std::string& bytes() const { return script; }

private:
    void operation(uint8_t client, room_script::Operation operation);

    std::string script;
};

} // namespace fuzz_seeds
