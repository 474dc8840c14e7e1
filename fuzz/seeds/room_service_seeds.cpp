// Seeds of room_service: scripts of players going through the rooms as the
// game's clients do, their requests written by the client's own request
// classes. Each script names the messages the server must send on its way,
// so that a script that no longer gets as far is noticed.

#include "seeds.hpp"

#include "room_script_writer.hpp"

#include "sync/sync_events/sync_requests.hpp"
#include "sync_server/sync_responses.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

namespace fuzz_seeds {

namespace {

using namespace sync_events;
using Kinds = std::vector<flatsync::SYNC_MESSAGE_TYPE>;

// The server's messages a script must reach.
constexpr auto WELCOME = flatsync::SYNC_MESSAGE_TYPE_RESPONSE_WELCOME_MESSAGE;
constexpr auto AUTHENTICATED = flatsync::SYNC_MESSAGE_TYPE_RESPONSE_AUTHENTICATE_PLAYER;
constexpr auto SNAPSHOT = flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_SNAPSHOT;
constexpr auto CHAT = flatsync::SYNC_MESSAGE_TYPE_RESPONSE_CHAT_MESSAGE;
constexpr auto DIFFICULTY = flatsync::SYNC_MESSAGE_TYPE_RESPONSE_DIFFICULTY_CHANGED;
constexpr auto PLAYER_STATE = flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_PLAYER_STATE_CHANGED;
constexpr auto MOVE_TO_GAME = flatsync::SYNC_MESSAGE_TYPE_RESPONSE_MOVE_TO_GAME_SCREEN;
constexpr auto CREATE_ICE_STREAMS = flatsync::SYNC_MESSAGE_TYPE_RESPONSE_CREATE_ICE_STREAMS;
constexpr auto ABOUT_TO_JOIN = flatsync::SYNC_MESSAGE_TYPE_RESPONSE_PLAYER_IS_ABOUT_TO_JOIN;
constexpr auto CONNECT_ICE_PLAYERS = flatsync::SYNC_MESSAGE_TYPE_RESPONSE_CONNECT_ICE_PLAYERS;
constexpr auto GAME_OVER = flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_OVER;
constexpr auto REFUSED = flatsync::SYNC_MESSAGE_TYPE_RESPONSE_ERROR;
constexpr auto ICE_FAIL_JOIN = flatsync::SYNC_MESSAGE_TYPE_RESPONSE_ICE_FAIL_JOIN_GAME_ROOM;

// Players get their ids in the order they first authenticate; each script
// authenticates its clients in client order, so client n plays player n.
const char* const NAMES[] = {"", "ana", "bo", "cy", "dee", "eli", "fay"};

std::string change(uint8_t player, bool owner, int32_t character, bool ready,
                   flatsync::GameRoomPlayerRequestChange kind) {
    return player_change_request(player, NAMES[player], 10 + player, owner, character, ready, kind);
}

RoomScriptWriter& enter(RoomScriptWriter& script, uint8_t client) {
    return script.connect(client).send(client, AuthenticationRequest(NAMES[client], 10 + client));
}

// `client` joins the room of the first key sent and goes through the ICE
// set-up with `members`, every side answering and connecting.
RoomScriptWriter& join_over_ice(RoomScriptWriter& script, uint8_t client, std::initializer_list<uint8_t> members) {
    script.join_sent_room(client, 0);
    // Descriptions, then (once the server swapped them) connection statuses.
    for (int round = 0; round < 2; ++round) {
        for (const uint8_t member : members) {
            script.answer_ice(member);
        }
        script.answer_ice(client);
    }
    return script;
}

struct Script {
    std::string name;
    std::string bytes;
    Kinds reaches;
};

std::vector<Script> scripts() {
    using flatsync::GameRoomPlayerRequestChange_Character;
    using flatsync::GameRoomPlayerRequestChange_Kick;
    using flatsync::GameRoomPlayerRequestChange_Owner;
    using flatsync::GameRoomPlayerRequestChange_Ready;
    const std::string no_key;
    std::vector<Script> all;

    {
        RoomScriptWriter s;
        enter(s, 1)
            .send(1, JoinGameRoomRequest(true, no_key))
            .send(1, ChatMessageRequest("gg"))
            .send(1, GameDifficultyChangedRequest(3))
            .frame(1, change(1, true, 2, false, GameRoomPlayerRequestChange_Character))
            .frame(1, change(1, true, 2, true, GameRoomPlayerRequestChange_Ready))
            .send(1, StartGameRequest())
            .send(1, GameOverRequest(1250))
            .send(1, AuthenticationRequest(NAMES[1], 11))
            .send(1, PlayAgainRequest())
            .send(1, LeaveGameRoomRequest())
            .disconnect(1);
        all.push_back({"owner_alone_through_a_match.bin",
                       s.bytes(),
                       {WELCOME, AUTHENTICATED, SNAPSHOT, CHAT, DIFFICULTY, PLAYER_STATE, MOVE_TO_GAME}});
    }
    {
        RoomScriptWriter s;
        enter(s, 1).send(1, JoinGameRoomRequest(true, no_key));
        enter(s, 2);
        join_over_ice(s, 2, {1})
            .frame(1, change(1, true, 0, true, GameRoomPlayerRequestChange_Ready))
            .frame(2, change(2, false, 1, true, GameRoomPlayerRequestChange_Ready))
            .send(1, StartGameRequest())
            .send(1, GameOverRequest(900))
            .send(1, AuthenticationRequest(NAMES[1], 11))
            .send(1, PlayAgainRequest())
            .send(2, AuthenticationRequest(NAMES[2], 12))
            .send(2, PlayAgainRequest());
        // Back in the lobby over a second set-up with the first one back.
        for (int round = 0; round < 2; ++round) {
            s.answer_ice(1).answer_ice(2);
        }
        s.send(2, ChatMessageRequest("again")).send(2, LeaveGameRoomRequest()).disconnect(2).disconnect(1);
        all.push_back(
            {"two_players_match_and_play_again.bin",
             s.bytes(),
             {CREATE_ICE_STREAMS, ABOUT_TO_JOIN, CONNECT_ICE_PLAYERS, PLAYER_STATE, MOVE_TO_GAME, GAME_OVER, CHAT}});
    }
    {
        // Three fill the room; a fourth is refused, gets in once the new
        // owner kicked one, and its set-up fails when the old owner drops.
        RoomScriptWriter s;
        enter(s, 1).send(1, JoinGameRoomRequest(true, no_key));
        enter(s, 2);
        join_over_ice(s, 2, {1});
        enter(s, 3);
        join_over_ice(s, 3, {1, 2});
        enter(s, 4)
            .join_sent_room(4, 0)
            .frame(1, change(2, false, 1, false, GameRoomPlayerRequestChange_Owner))
            .frame(2, change(3, false, 0, false, GameRoomPlayerRequestChange_Kick))
            .join_sent_room(4, 0)
            .answer_ice(4)
            .disconnect(1)
            .disconnect(4)
            .disconnect(3)
            .disconnect(2);
        all.push_back({"full_room_kick_and_owner_drops_during_join.bin",
                       s.bytes(),
                       {CONNECT_ICE_PLAYERS, REFUSED, PLAYER_STATE, ICE_FAIL_JOIN}});
    }
    {
        // Joins that fail: a description that could not be made, a link that
        // did not connect, a set-up nobody answers until it times out.
        RoomScriptWriter s;
        enter(s, 1).send(1, JoinGameRoomRequest(true, no_key));
        enter(s, 2).join_sent_room(2, 0).answer_ice(1).send(2, IceSDPRequest(false, 1, 1));
        enter(s, 3)
            .join_sent_room(3, 0)
            .answer_ice(1)
            .answer_ice(3)
            .answer_ice(1)
            .send(3, IceConnectionStatus(1, false, 2))
            .join_sent_room(2, 0)
            .tick(61)
            .disconnect(3)
            .disconnect(2)
            .disconnect(1);
        all.push_back({"joins_fail_on_description_status_and_time_out.bin",
                       s.bytes(),
                       {CREATE_ICE_STREAMS, CONNECT_ICE_PLAYERS, ICE_FAIL_JOIN}});
    }
    {
        // The owner drops during a match: the other player is told and owns the room.
        RoomScriptWriter s;
        enter(s, 1).send(1, JoinGameRoomRequest(true, no_key));
        enter(s, 2);
        join_over_ice(s, 2, {1})
            .frame(1, change(1, true, 0, true, GameRoomPlayerRequestChange_Ready))
            .frame(2, change(2, false, 1, true, GameRoomPlayerRequestChange_Ready))
            .send(1, StartGameRequest())
            .disconnect(1)
            .send(2, GameOverRequest(300))
            .send(2, AuthenticationRequest(NAMES[2], 12))
            .send(2, PlayAgainRequest())
            .send(2, GameDifficultyChangedRequest(1))
            .disconnect(2);
        all.push_back({"owner_drops_during_match.bin", s.bytes(), {MOVE_TO_GAME, PLAYER_STATE, DIFFICULTY}});
    }
    {
        // Requests the server refuses or drops, and a connection that never
        // authenticates.
        const std::string unknown_key = "ZZZZZZ";
        RoomScriptWriter s;
        s.connect(1)
            .send(1, ChatMessageRequest("early"))
            .send(1, AuthenticationRequest(NAMES[1], 11))
            .send(1, JoinGameRoomRequest(false, unknown_key))
            .send(1, LeaveGameRoomRequest())
            .send(1, StartGameRequest())
            .send(1, JoinGameRoomRequest(true, no_key))
            .send(1, ChatMessageRequest("far too long for this server"))
            .frame(1, sync_server::SyncResponses::welcome("20240213"))
            .frame(1, "not a sync message")
            .connect(2)
            .tick(11)
            .send(1, IceConnectionStatus(2, true, 7))
            .send(1, GameOverRequest(10))
            .disconnect(1);
        all.push_back({"refused_and_dropped_requests.bin", s.bytes(), {REFUSED}});
    }
    return all;
}

std::string describe(const Kinds& missing) {
    std::string text = "the server never sent";
    for (const flatsync::SYNC_MESSAGE_TYPE kind : missing) {
        text.append(" ").append(flatsync::EnumNameSYNC_MESSAGE_TYPE(kind));
    }
    return text;
}

} // namespace

Target room_service_seeds() {
    Target target{"room_service", {}, {}};
    std::map<std::string, Kinds> reaches;
    for (Script& script : scripts()) {
        target.seeds.push_back({script.name, std::move(script.bytes)});
        reaches[script.name] = std::move(script.reaches);
    }
    target.check = [reaches](const std::string& name, std::string_view bytes) -> std::string {
        const auto sent = room_script::run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        const auto sent_kind = [&sent](flatsync::SYNC_MESSAGE_TYPE kind) {
            return std::any_of(sent.begin(), sent.end(), [kind](const room_script::Sent& m) { return m.kind == kind; });
        };
        const auto known = reaches.find(name);
        if (known == reaches.end()) {
            // A script of its own: the server answers something besides the welcome.
            const bool answered =
                std::any_of(sent.begin(), sent.end(), [](const room_script::Sent& m) { return m.kind != WELCOME; });
            return answered ? std::string() : "the server answered nothing but welcomes";
        }
        Kinds missing;
        std::copy_if(known->second.begin(), known->second.end(), std::back_inserter(missing),
                     [&sent_kind](flatsync::SYNC_MESSAGE_TYPE kind) { return !sent_kind(kind); });
        return missing.empty() ? std::string() : describe(missing);
    };
    return target;
}

} // namespace fuzz_seeds
