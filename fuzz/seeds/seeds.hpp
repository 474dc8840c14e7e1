#pragma once

// The seed corpus of the fuzz targets (fuzz/corpus/<target>/), written with
// the project's own writers: the game's message events, the client's sync
// requests and the server's responses, the ICE session-description writer,
// and scripts of the room_service target's operations. fuzz_seeds (main.cpp)
// writes the files and checks the checked-in ones.

#include "sync_message_generated.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz_seeds {

struct Seed {
    // The file's name in the target's corpus folder.
    std::string name;
    std::string bytes;
};

struct Target {
    // The fuzz target's name: fuzz/<name>.cpp, fuzz/corpus/<name>/.
    std::string name;
    std::vector<Seed> seeds;
    // Empty when the target's reading accepts the file `name` holding
    // `bytes` (verified, parsed, or for a script: answered), else why not.
    std::function<std::string(const std::string& name, std::string_view bytes)> check;
};

Target game_message_seeds();
Target sync_message_seeds();
Target ice_description_seeds();
Target room_service_seeds();

// A description as the game's ICE agent sends one: host, server-reflexive and
// relayed IPv4 candidates, made-up credentials.
std::string ice_description_example();

// A request to change a lobby player, written as the lobby's row writes it
// (sync_events::PlayerStateChangeRequest, which reads the row's scene nodes).
std::string player_change_request(int64_t player_id, std::string_view name, int32_t level, bool lobby_owner,
                                  int32_t character_id, bool ready, flatsync::GameRoomPlayerRequestChange change);

} // namespace fuzz_seeds
