#pragma once

// Requests as the client writes them and a one-line text of every server
// message, for tables of request -> expected answers.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace room_messages {

// Names room keys in the order they first appear ("K1", "K2", ...), so that
// tables do not depend on the random keys.
class KeyNames {
public:
    std::string name(std::string_view key);
    // The key named so; the name itself when no key has it (an unknown key).
    std::string key(const std::string& name) const;

private:
    std::map<std::string, std::string, std::less<>> names;
    std::map<std::string, std::string> keys;
};

std::string authenticate(const std::string& username, int level = 1);
std::string join_new_room();
std::string join_room(const std::string& key);
std::string description(int64_t peer, int64_t ice_request_id, const std::string& sdp, bool success = true);
std::string connection_status(int64_t peer, bool connected, int64_t ice_request_id);
std::string leave_room();
std::string chat(const std::string& text);
std::string difficulty(int value);
std::string start_game();
std::string game_over(int score);
std::string play_again();
// change: 0 Kick, 1 Ready, 2 Owner, 3 Character.
std::string player_change(int64_t target, int change, bool ready = false, int character = 0);

// One line per message, e.g. "SNAPSHOT K1 diff=1 owner joined [1 ann owner]";
// "INVALID" for bytes that do not verify.
std::string describe(std::string_view message, KeyNames& keys);

} // namespace room_messages
