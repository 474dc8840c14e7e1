// Drives the sync server's room logic with a script of operations read from
// the input (room_script.hpp): connections opening and ending, clock ticks,
// arbitrary frames, and well-formed requests whose fields come from the input
// and from what the server sent, so that joins, ICE set-ups, lobby changes,
// matches and play-again are reached. Every message the server sends must
// verify as a sync message, and nothing may stay behind once everyone left.

#include "room_script.hpp"

#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        spdlog::set_level(spdlog::level::off);
        return true;
    }();
    (void)quiet;
    room_script::run(data, size);
    return 0;
}
