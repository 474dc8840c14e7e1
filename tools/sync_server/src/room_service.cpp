/*
 * Runs the sync server's rooms from raw client frames. Each frame is checked as a SyncMessage,
 * counted, and dispatched to one handler per request kind, which checks state, answers through the
 * outbox and may broadcast to a room. Players are found by connection in `players` and by player
 * id through `clients_by_player`; rooms are keyed by a six-letter key. A player joining a room is
 * queued, then taken one at a time into an ICE setup with the members in the lobby, and becomes a
 * member only when every link reports connected. A failure or timeout sends the joiner to a fresh
 * room of its own.
 */
#include "sync_server/room_service.hpp"

#include <flatbuffers/flatbuffers.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace sync_server {

namespace {

using Kind = flatsync::SYNC_MESSAGE_TYPE;
using State = flatsync::GameRoomPlayerState;

// Six places over 32 letters give 32^6 possible keys; new_room_key draws again whenever a key is
// taken.
constexpr size_t ROOM_KEY_LENGTH = 6;
// Upper-case letters and digits without the look-alikes 0/O and 1/I.
constexpr std::string_view ROOM_KEY_LETTERS = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// The kinds a client may send. Any other kind that passes verification is counted as ignored and
// not handled.
bool is_request(Kind kind) {
    switch (kind) {
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_AUTHENTICATE_PLAYER:
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_JOIN_ROOM:
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_ICE_SDP_STRING:
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_ICE_CONNECTION_STATUS:
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_LEAVE_ROOM:
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_GAME_ROOM_PLAYER_CHANGE:
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_CHAT_MESSAGE:
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_DIFFICULTY_CHANGED:
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_START_GAME:
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_GAME_OVER:
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_PLAY_AGAIN:
        return true;
    default:
        return false;
    }
}

// Checks strict UTF-8. Lead bytes must start a 1- to 4-byte form, and each continuation byte must
// be 10xxxxxx. Overlong forms, values above U+10FFFF and surrogates fail. For example, C0 80
// decodes to 0 with length 2, which is below 0x80, so it fails.
bool valid_utf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        uint32_t code = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        } else if ((byte & 0xE0) == 0xC0) {
            length = 2;
            code = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
            code = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
            code = byte & 0x07;
        } else {
            return false;
        }
        // A sequence that would run past the end fails instead of reading beyond the text.
        if (i + length > text.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // The smallest value each length may encode, indexed by length; anything lower is an
        // overlong form.
        const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string_view name_of(Kind kind) { return flatsync::EnumNameSYNC_MESSAGE_TYPE(kind); }

} // namespace

// A non-zero key_seed seeds the key generator as given, so runs with the same seed draw the same
// keys. Zero takes a seed from std::random_device.
RoomService::RoomService(RoomServiceOptions options, Outbox& outbox)
    : options(std::move(options)),
      outbox(outbox),
      key_random(this->options.key_seed != 0 ? this->options.key_seed : std::random_device{}()) {}

// Each counter is loaded on its own, so the five values are not read at one instant.
RoomServiceStats RoomService::stats() const {
    return {counters.requests.load(), counters.refused.load(), counters.malformed.load(), counters.ignored.load(),
            counters.timed_out.load()};
}

std::vector<int64_t> RoomService::members_of(const std::string& key) const {
    const auto found = rooms.find(key);
    return found == rooms.end() ? std::vector<int64_t>{} : found->second.members();
}

// The player stays at id 0 until it authenticates. The welcome carries the server version and is
// sent before any request is read.
void RoomService::connected(ClientId client, Clock::time_point now) {
    RoomPlayer& player = players[client];
    player.client = client;
    player.connected_at = now;
    player.last_activity = now;
    SPDLOG_DEBUG("connection {} opened", client);
    send(player, SyncResponses::welcome(options.version));
}

// An authenticated player is taken out of its room before its id mapping is erased, because the
// failure and leave messages built there still look it up by id.
void RoomService::disconnected(ClientId client, Clock::time_point now) {
    const auto found = players.find(client);
    if (found == players.end()) {
        return;
    }
    RoomPlayer& player = found->second;
    SPDLOG_DEBUG("connection {} (player {}) ended", client, player.id);
    if (player.id != 0) {
        take_out_of_room(player, now);
        clients_by_player.erase(player.id);
    }
    players.erase(found);
}

void RoomService::received(ClientId client, std::string_view frame, Clock::time_point now) {
    const auto found = players.find(client);
    if (found == players.end()) {
        return;
    }
    RoomPlayer& player = found->second;
    // Every frame counts as activity for the idle timeout, including one dropped below as
    // malformed or ignored.
    player.last_activity = now;
    // Empty frames, and frames of FLATBUFFERS_MAX_BUFFER_SIZE bytes or more, are malformed and are
    // never copied.
    bool valid = !frame.empty() && frame.size() < FLATBUFFERS_MAX_BUFFER_SIZE;
    // The verifier reads scalars at their alignment: the frame goes into 8-aligned memory first.
    std::vector<uint64_t> aligned(valid ? (frame.size() + 7) / 8 : 0);
    // The buffer holds (size+7)/8 words; a 13-byte frame gets 2 words, or 16 bytes. Only the
    // frame's own bytes are copied, and only they are verified.
    if (valid) {
        std::memcpy(aligned.data(), frame.data(), frame.size());
    }
    const auto* data = reinterpret_cast<const uint8_t*>(aligned.data());
    if (valid) {
        flatbuffers::Verifier verifier(data, frame.size());
        valid = verifier.VerifyBuffer<flatsync::SyncMessage>(nullptr);
    }
    if (!valid) {
        ++counters.malformed;
        SPDLOG_DEBUG("connection {}: dropped a frame of {} bytes that is no sync message", client, frame.size());
        return;
    }
    const flatsync::SyncMessage& message = *flatsync::GetSyncMessage(data);
    const Kind kind = message.message_type();
    if (!is_request(kind)) {
        ++counters.ignored;
        SPDLOG_DEBUG("connection {}: ignored a message of kind {} ({})", client, static_cast<int>(kind), name_of(kind));
        return;
    }
    ++counters.requests;
    SPDLOG_DEBUG("connection {} player {}: {} ({} bytes)", client, player.id, name_of(kind), frame.size());
    handle(player, message, now);
}

// Authentication is the only request accepted from a player with id 0; any other kind from it is
// refused with PLAYER_AUTHENTICATED.
void RoomService::handle(RoomPlayer& player, const flatsync::SyncMessage& message, Clock::time_point now) {
    const Kind kind = message.message_type();
    if (kind == flatsync::SYNC_MESSAGE_TYPE_REQUEST_AUTHENTICATE_PLAYER) {
        return authenticate(player, message.message_as_REQUEST_AUTHENTICATE_PLAYER());
    }
    if (player.id == 0) {
        return refuse(player, kind, flatsync::Validator_PLAYER_AUTHENTICATED);
    }
    switch (kind) {
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_JOIN_ROOM:
        return join(player, message.message_as_REQUEST_JOIN_ROOM(), now);
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_ICE_SDP_STRING:
        return description(player, message.message_as_REQUEST_ICE_SDP_STRING(), now);
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_ICE_CONNECTION_STATUS:
        return connection_status(player, message.message_as_REQUEST_ICE_CONNECTION_STATUS(), now);
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_LEAVE_ROOM:
        return leave(player, now);
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_GAME_ROOM_PLAYER_CHANGE:
        return player_change(player, message.message_as_REQUEST_GAME_ROOM_PLAYER_CHANGE(), now);
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_CHAT_MESSAGE:
        return chat(player, message.message_as_REQUEST_CHAT_MESSAGE(), now);
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_DIFFICULTY_CHANGED:
        return difficulty(player, message.message_as_REQUEST_DIFFICULTY_CHANGED());
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_START_GAME:
        return start(player);
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_GAME_OVER:
        return game_over(player, message.message_as_REQUEST_GAME_OVER());
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_PLAY_AGAIN:
        return play_again(player, now);
    default:
        return;
    }
}

// A name longer than max_username_size is refused. A missing request or name authenticates with an
// empty name and level 0. Authenticating again keeps the player's id and room and replaces only
// its name and level.
void RoomService::authenticate(RoomPlayer& player, const flatsync::AuthenticatePlayerRequest* request) {
    const flatbuffers::String* name = request != nullptr ? request->username() : nullptr;
    const std::string_view username = name != nullptr ? name->string_view() : std::string_view();
    if (username.size() > options.max_username_size) {
        return refuse(player, flatsync::SYNC_MESSAGE_TYPE_REQUEST_AUTHENTICATE_PLAYER, flatsync::Validator_UNKNOWN);
    }
    // A connection that comes back from a match authenticates again and keeps its id.
    if (player.id == 0) {
        // Ids come from a counter that is only incremented here, and the new id is mapped to this
        // connection.
        player.id = next_player_id++;
        clients_by_player[player.id] = player.client;
        outbox.logged_in(player.client);
    }
    player.username = std::string(username);
    player.level = request != nullptr ? request->level() : 0;
    SPDLOG_DEBUG("connection {} is player {} ({} bytes of name, level {})", player.client, player.id, username.size(),
                 player.level);
    send(player, SyncResponses::authenticated(player.id));
}

// A new_room request leaves any current room for a fresh one. Otherwise the key must name an
// existing room that is not the player's own, not in a match, and not full. For example, with
// room_size 4, three members and one queued player take all four places.
void RoomService::join(RoomPlayer& player, const flatsync::JoinRoomRequest* request, Clock::time_point now) {
    constexpr Kind KIND = flatsync::SYNC_MESSAGE_TYPE_REQUEST_JOIN_ROOM;
    if (request != nullptr && request->new_room()) {
        take_out_of_room(player, now);
        return fresh_room(player);
    }
    const flatbuffers::String* key_field = request != nullptr ? request->game_room_key() : nullptr;
    const std::string key = key_field != nullptr ? key_field->str() : std::string();
    const auto found = rooms.find(key);
    if (found == rooms.end()) {
        return refuse(player, KIND, flatsync::Validator_GAME_ROOM_EXISTS);
    }
    Room& room = found->second;
    if (player.room == key) {
        return refuse(player, KIND, flatsync::Validator_JOINING_UNIQUE_GAME_ROOM);
    }
    if (room.in_game()) {
        return refuse(player, KIND, flatsync::Validator_GAME_ROOM_IN_STATE);
    }
    if (room.places_taken() >= options.room_size) {
        return refuse(player, KIND, flatsync::Validator_GAME_ROOM_IS_NOT_FULL);
    }
    // The old room is left only after every check passes, so a refused join keeps the player where
    // it was. The player is then queued rather than made a member, and start_next_join begins its
    // setup at once if none is running.
    take_out_of_room(player, now);
    player.room = key;
    player.in_lobby = false;
    player.ready = false;
    room.enqueue(player.id);
    start_next_join(room, now);
}

// Passes an SDP report to the room's running setup. The player must be in a room whose setup
// exists; the IceSetup decides everything else.
void RoomService::description(RoomPlayer& player, const flatsync::IceSdpStringRequest* request, Clock::time_point now) {
    constexpr Kind KIND = flatsync::SYNC_MESSAGE_TYPE_REQUEST_ICE_SDP_STRING;
    Room* room = room_of(player);
    if (room == nullptr || !room->setup()) {
        return refuse(player, KIND, flatsync::Validator_ICE_UID_MATCHES);
    }
    const flatsync::IceStream* stream = request != nullptr ? request->stream() : nullptr;
    const int64_t peer = stream != nullptr ? stream->player_id() : 0;
    std::string sdp = stream != nullptr && stream->sdp() != nullptr ? stream->sdp()->str() : std::string();
    const int64_t request_id = request != nullptr ? request->ice_request_id() : 0;
    const bool success = request != nullptr && request->success();
    // The text holds the ICE password: only its size goes to the log.
    SPDLOG_DEBUG("player {}: description for player {} on ICE id {} (success {}, {} bytes)", player.id, peer,
                 request_id, success, sdp.size());
    const IceSetup::Result result =
        room->setup()->description(player.id, peer, request_id, success, std::move(sdp), options.max_description_size);
    switch (result.step) {
    case IceSetup::Step::REFUSED:
        return refuse(player, KIND, result.validator);
    // A refusal is sent only when the IceSetup names a reason, such as a bad SDP; a plain failure
    // report gets none. In both cases the join ends, and the room is erased if it was left with no
    // members, queue or setup.
    case IceSetup::Step::FAILED: {
        if (result.validator != flatsync::Validator_UNKNOWN) {
            refuse(player, KIND, result.validator);
        }
        const std::string key = room->key();
        fail_join(*room, result.cause, now);
        return forget_if_abandoned(key);
    }
    case IceSetup::Step::DESCRIPTIONS_COMPLETE:
        return swap_descriptions(*room);
    case IceSetup::Step::WAITING:
    case IceSetup::Step::CONNECTED:
        return;
    }
}

// Sends each member the joiner's description for their link. The joiner gets one message holding
// every member's description for it. All of these carry the setup's request id.
void RoomService::swap_descriptions(const Room& room) {
    const IceSetup& setup = *room.setup();
    const int64_t joiner = setup.joiner();
    std::vector<std::pair<int64_t, std::string_view>> for_joiner;
    for (const int64_t member : setup.members()) {
        for_joiner.emplace_back(member, setup.description_for(member, joiner));
        send(member,
             SyncResponses::connect_ice_players({{joiner, setup.description_for(joiner, member)}}, setup.request_id()));
    }
    send(joiner, SyncResponses::connect_ice_players(for_joiner, setup.request_id()));
}

// On CONNECTED the joiner becomes a member, and the next queued player, if any, starts its own
// setup.
void RoomService::connection_status(RoomPlayer& player, const flatsync::IceConnectionStatusRequest* request,
                                    Clock::time_point now) {
    constexpr Kind KIND = flatsync::SYNC_MESSAGE_TYPE_REQUEST_ICE_CONNECTION_STATUS;
    Room* room = room_of(player);
    if (room == nullptr || !room->setup() || request == nullptr) {
        return refuse(player, KIND, flatsync::Validator_ICE_UID_MATCHES);
    }
    const IceSetup::Result result =
        room->setup()->status(player.id, request->player_id(), request->ice_request_id(), request->connected());
    const std::string key = room->key();
    switch (result.step) {
    case IceSetup::Step::REFUSED:
        return refuse(player, KIND, result.validator);
    case IceSetup::Step::FAILED:
        fail_join(*room, result.cause, now);
        return forget_if_abandoned(key);
    case IceSetup::Step::CONNECTED:
        finish_join(*room);
        return start_next_join(*room, now);
    case IceSetup::Step::WAITING:
    case IceSetup::Step::DESCRIPTIONS_COMPLETE:
        return;
    }
}

// A player with no room is refused. Otherwise leaving always ends in a fresh room of one's own,
// never in no room at all.
void RoomService::leave(RoomPlayer& player, Clock::time_point now) {
    if (player.room.empty()) {
        return refuse(player, flatsync::SYNC_MESSAGE_TYPE_REQUEST_LEAVE_ROOM, flatsync::Validator_PLAYER_IN_STATE);
    }
    take_out_of_room(player, now);
    fresh_room(player);
}

void RoomService::player_change(RoomPlayer& player, const flatsync::GameRoomPlayerChangeRequest* request,
                                Clock::time_point now) {
    constexpr Kind KIND = flatsync::SYNC_MESSAGE_TYPE_REQUEST_GAME_ROOM_PLAYER_CHANGE;
    if (request == nullptr || request->player() == nullptr) {
        return refuse(player, KIND, flatsync::Validator_UNKNOWN);
    }
    const flatsync::LobbyPlayer& asked = *request->player();
    // The failure state matches the change asked for and goes back with every later refusal. An
    // unknown change is refused before anything else is looked at.
    State failed = State::GameRoomPlayerState_KickFailed;
    switch (request->change()) {
    case flatsync::GameRoomPlayerRequestChange_Kick:
        failed = State::GameRoomPlayerState_KickFailed;
        break;
    case flatsync::GameRoomPlayerRequestChange_Ready:
        failed = State::GameRoomPlayerState_ReadyFailed;
        break;
    case flatsync::GameRoomPlayerRequestChange_Owner:
        failed = State::GameRoomPlayerState_OwnerFailed;
        break;
    case flatsync::GameRoomPlayerRequestChange_Character:
        failed = State::GameRoomPlayerState_CharacterChangedFailed;
        break;
    default:
        return refuse(player, KIND, flatsync::Validator_UNKNOWN);
    }
    Room* room = room_of(player);
    // The target counts only if it is a member of the asker's own room; a player anywhere else is
    // treated as unknown.
    RoomPlayer* target =
        room != nullptr && room->has_member(asked.player_id()) ? player_by_id(asked.player_id()) : nullptr;
    // Refusals carry the server's record of the target when it has one, else the record asked about.
    SyncResponses::Player shown{
        asked.player_id(),    asked.username() != nullptr ? asked.username()->string_view() : std::string_view(),
        asked.level(),        asked.is_lobby_owner(),
        asked.character_id(), asked.is_ready()};
    if (target != nullptr) {
        shown = record(*target, room);
    }
    // The asker must be in its lobby and the room not in a match before the target's state is
    // checked.
    if (room == nullptr || !player.in_lobby) {
        return refuse_change(player, shown, failed, flatsync::Validator_PLAYER_IN_STATE);
    }
    if (room->in_game()) {
        return refuse_change(player, shown, failed, flatsync::Validator_GAME_ROOM_IN_STATE);
    }
    if (target == nullptr || !target->in_lobby) {
        return refuse_change(player, shown, failed, flatsync::Validator_PLAYER_IN_STATE);
    }
    switch (request->change()) {
    // Only the owner may kick, and not itself. The kick is broadcast while the target is still a
    // member, so it sees it too. It then leaves without a PlayerLeave broadcast and gets a fresh
    // room.
    case flatsync::GameRoomPlayerRequestChange_Kick: {
        if (room->owner() != player.id) {
            return refuse_change(player, shown, failed, flatsync::Validator_PLAYER_IS_A_LOBBY_OWNER);
        }
        if (target == &player) {
            return refuse_change(player, shown, failed, flatsync::Validator_PLAYER_IS_NOT_SAME);
        }
        broadcast(*room, SyncResponses::player_state(shown, State::GameRoomPlayerState_Kick));
        take_out_of_room(*target, now, true);
        return fresh_room(*target);
    }
    // A player may change only its own ready flag. The value comes from the request, so the flag
    // can be cleared as well as set.
    case flatsync::GameRoomPlayerRequestChange_Ready:
        if (target != &player) {
            return refuse_change(player, shown, failed, flatsync::Validator_PLAYER_IS_SAME);
        }
        target->ready = asked.is_ready();
        return broadcast(*room, SyncResponses::player_state(record(*target, room), State::GameRoomPlayerState_Ready));
    case flatsync::GameRoomPlayerRequestChange_Owner:
        if (room->owner() != player.id) {
            return refuse_change(player, shown, failed, flatsync::Validator_PLAYER_IS_A_LOBBY_OWNER);
        }
        if (target == &player) {
            return refuse_change(player, shown, failed, flatsync::Validator_PLAYER_IS_NOT_SAME);
        }
        // Ownership moves at once, and the broadcast reaches every member, in the lobby or in a
        // match.
        room->set_owner(target->id);
        return broadcast(*room, SyncResponses::player_state(record(*target, room), State::GameRoomPlayerState_Owner),
                         true);
    case flatsync::GameRoomPlayerRequestChange_Character:
        if (target != &player) {
            return refuse_change(player, shown, failed, flatsync::Validator_PLAYER_IS_SAME);
        }
        // Only the player's own character may change, and only while it is in the lobby.
        target->character_id = asked.character_id();
        return broadcast(
            *room, SyncResponses::player_state(record(*target, room), State::GameRoomPlayerState_CharacterChanged));
    default:
        return;
    }
}

// Chat needs the sender in its lobby. The text must be non-empty, at most max_chat_size bytes,
// strict UTF-8 and within the rate; a rate refusal uses the same validator.
void RoomService::chat(RoomPlayer& player, const flatsync::ChatMessageRequest* request, Clock::time_point now) {
    constexpr Kind KIND = flatsync::SYNC_MESSAGE_TYPE_REQUEST_CHAT_MESSAGE;
    Room* room = room_of(player);
    if (room == nullptr || !player.in_lobby) {
        return refuse(player, KIND, flatsync::Validator_PLAYER_IN_STATE);
    }
    const flatbuffers::String* text = request != nullptr ? request->message() : nullptr;
    if (text == nullptr || text->size() == 0 || text->size() > options.max_chat_size ||
        !valid_utf8(text->string_view())) {
        return refuse(player, KIND, flatsync::Validator_VALID_CHAT_MESSAGE);
    }
    if (!take_chat_line(player, now)) {
        return refuse(player, KIND, flatsync::Validator_VALID_CHAT_MESSAGE);
    }
    broadcast(*room, SyncResponses::chat(player.id, text->string_view()));
}

// With an interval of 1 s and a burst of 3, three lines at time t are due at t, t+1 and t+2,
// leaving next_chat_line at t+3. A fourth line at t is 3 s ahead of its schedule, more than 2 s,
// so it is refused; at t+1 it is 2 s ahead and passes. A refused line leaves the schedule
// unchanged. A burst of 1 allows one line per interval.
bool RoomService::take_chat_line(RoomPlayer& player, Clock::time_point now) {
    if (options.chat_burst == 0) {
        return true;
    }
    // The player's lines are scheduled one interval apart; a line may come
    // ahead of its schedule by up to the burst less one.
    const Clock::time_point due = std::max(player.next_chat_line, now);
    if (due - now > options.chat_interval * static_cast<int64_t>(options.chat_burst - 1)) {
        SPDLOG_DEBUG("player {}: chat line over the rate", player.id);
        return false;
    }
    player.next_chat_line = due + options.chat_interval;
    return true;
}

// Only the owner may change the difficulty, from the lobby, and not during a match. The new value
// is broadcast to those in the lobby.
void RoomService::difficulty(RoomPlayer& player, const flatsync::DifficultyChangedRequest* request) {
    constexpr Kind KIND = flatsync::SYNC_MESSAGE_TYPE_REQUEST_DIFFICULTY_CHANGED;
    Room* room = room_of(player);
    if (room == nullptr || !player.in_lobby || request == nullptr) {
        return refuse(player, KIND, flatsync::Validator_PLAYER_IN_STATE);
    }
    if (room->in_game()) {
        return refuse(player, KIND, flatsync::Validator_GAME_ROOM_IN_STATE);
    }
    if (room->owner() != player.id) {
        return refuse(player, KIND, flatsync::Validator_PLAYER_IS_A_LOBBY_OWNER);
    }
    room->set_difficulty(request->difficulty());
    broadcast(*room, SyncResponses::difficulty(request->difficulty()));
}

// A match starts only when the room is not in a match, no one is joining or queued, and every
// member is found, in the lobby and ready. All of them are then sent the lobby and difficulty, and
// each leaves the lobby with its ready flag cleared.
void RoomService::start(RoomPlayer& player) {
    constexpr Kind KIND = flatsync::SYNC_MESSAGE_TYPE_REQUEST_START_GAME;
    Room* room = room_of(player);
    if (room == nullptr || !player.in_lobby) {
        return refuse(player, KIND, flatsync::Validator_PLAYER_IN_STATE);
    }
    if (room->owner() != player.id) {
        return refuse(player, KIND, flatsync::Validator_PLAYER_IS_A_LOBBY_OWNER);
    }
    bool everyone_present = !room->in_game() && !room->setup() && room->queue().empty();
    bool everyone_ready = true;
    for (const int64_t id : room->members()) {
        const RoomPlayer* member = player_by_id(id);
        everyone_present = everyone_present && member != nullptr && member->in_lobby;
        everyone_ready = everyone_ready && member != nullptr && member->ready;
    }
    if (!everyone_present) {
        return refuse(player, KIND, flatsync::Validator_GAME_ROOM_IN_STATE);
    }
    if (!everyone_ready) {
        return refuse(player, KIND, flatsync::Validator_GAME_ROOM_EVERYONE_READY);
    }
    const std::string message = SyncResponses::move_to_game(lobby_records(*room), room->difficulty());
    broadcast(*room, message);
    for (const int64_t id : room->members()) {
        RoomPlayer* member = player_by_id(id);
        // Never null here: everyone_present held only if every member was found.
        member->in_lobby = false;
        member->ready = false;
    }
    room->set_in_game(true);
    SPDLOG_DEBUG("room {}: match started with {} players", room->key(), room->members().size());
}

// Only the owner ends a match. The result goes to every other member, in the lobby or not. Members
// stay out of the lobby until each asks to play again.
void RoomService::game_over(RoomPlayer& player, const flatsync::GameOverRequest* request) {
    constexpr Kind KIND = flatsync::SYNC_MESSAGE_TYPE_REQUEST_GAME_OVER;
    Room* room = room_of(player);
    if (room == nullptr || !room->has_member(player.id) || request == nullptr) {
        return refuse(player, KIND, flatsync::Validator_PLAYER_IN_STATE);
    }
    if (!room->in_game()) {
        return refuse(player, KIND, flatsync::Validator_GAME_ROOM_IN_STATE);
    }
    if (room->owner() != player.id) {
        return refuse(player, KIND, flatsync::Validator_PLAYER_IS_A_LOBBY_OWNER);
    }
    room->set_in_game(false);
    broadcast(*room, SyncResponses::game_over(request->score()), true, player.id);
}

// The first member back finds no one in the lobby, and begin_join takes it in at once. Those who
// follow link with the ones already back. A player in the lobby, queued, joining, or without a
// room gets a fresh room instead.
void RoomService::play_again(RoomPlayer& player, Clock::time_point now) {
    Room* room = room_of(player);
    if (room != nullptr && room->has_member(player.id) && !player.in_lobby && !room->is_queued(player.id) &&
        !room->is_joining(player.id)) {
        // Back from a match: the match is over for the room, and the player
        // joins its lobby again, with a new ICE set-up.
        room->set_in_game(false);
        room->enqueue(player.id);
        return start_next_join(*room, now);
    }
    take_out_of_room(player, now);
    fresh_room(player);
}

// Counts the refusal and answers only the asker, with the request kind and the validator.
void RoomService::refuse(const RoomPlayer& player, Kind request, Validator validator) {
    ++counters.refused;
    SPDLOG_DEBUG("player {}: {} refused: {}", player.id, name_of(request), flatsync::EnumNameValidator(validator));
    send(player, SyncResponses::error(request, validator));
}

// The target's state goes out before the error, so the asker gets both for one refused change.
void RoomService::refuse_change(const RoomPlayer& player, const SyncResponses::Player& target, State state,
                                Validator validator) {
    send(player, SyncResponses::player_state(target, state));
    refuse(player, flatsync::SYNC_MESSAGE_TYPE_REQUEST_GAME_ROOM_PLAYER_CHANGE, validator);
}

// The player's room and lobby flags are cleared first, so even with no room found it ends up
// roomless. Then it is dropped from the queue and its own setup ends if it is the joiner. If it is
// a member, it is removed, the rest are told (unless it was kicked), ownership moves on, and any
// setup that links it fails. Last, the queue moves on and the room goes if it is empty.
void RoomService::take_out_of_room(RoomPlayer& player, Clock::time_point now, bool kicked) {
    Room* room = room_of(player);
    const std::string key = player.room;
    player.room.clear();
    player.in_lobby = false;
    player.ready = false;
    if (room == nullptr) {
        return;
    }
    if (room->is_queued(player.id)) {
        room->remove_from_queue(player.id);
    }
    if (room->is_joining(player.id)) {
        // The joiner's room is already cleared: the failure goes to the members only.
        fail_join(*room, player.id, now);
    }
    if (room->has_member(player.id)) {
        // The record is taken before removal, so it still shows whether the player owned the room.
        const SyncResponses::Player leaving = record(player, room);
        room->remove_member(player.id);
        if (!kicked) {
            broadcast(*room, SyncResponses::player_state(leaving, State::GameRoomPlayerState_PlayerLeave), true);
        }
        if (room->owner() == player.id) {
            hand_over_ownership(*room);
        }
        if (room->setup()) {
            const auto& members = room->setup()->members();
            if (std::find(members.begin(), members.end(), player.id) != members.end()) {
                fail_join(*room, player.id, now);
            }
        }
    }
    // A removal may free the way for the next queued player; start_next_join does nothing while a
    // setup still runs.
    start_next_join(*room, now);
    forget_if_abandoned(key);
}

// The new room has the player as owner and only member. The snapshot marks it as owner with itself
// as the whole lobby.
void RoomService::fresh_room(RoomPlayer& player) {
    const std::string key = new_room_key();
    Room& room = rooms.emplace(key, Room(key, player.id)).first->second;
    room.add_member(player.id);
    player.room = key;
    player.in_lobby = true;
    player.ready = false;
    SPDLOG_DEBUG("player {} is alone in the new room {}", player.id, key);
    send(player, SyncResponses::snapshot(key, room.difficulty(), true, {record(player, &room)}, true));
}

// Pops queued ids until a setup runs or the queue is empty. An id is skipped if its player is gone
// or now belongs to another room. begin_join may take a player straight in without a setup, so the
// loop then goes on to the next.
void RoomService::start_next_join(Room& room, Clock::time_point now) {
    while (!room.setup()) {
        const std::optional<int64_t> next = room.take_next_queued();
        if (!next) {
            return;
        }
        RoomPlayer* joiner = player_by_id(*next);
        if (joiner != nullptr && joiner->room == room.key()) {
            begin_join(room, *joiner, now);
        }
    }
}

// Links the joiner only with members now in the lobby; members in a match are left out of the
// setup.
void RoomService::begin_join(Room& room, RoomPlayer& joiner, Clock::time_point now) {
    joiner.ready = false;
    std::vector<int64_t> present;
    for (const int64_t id : room.members()) {
        const RoomPlayer* member = player_by_id(id);
        if (id != joiner.id && member != nullptr && member->in_lobby) {
            present.push_back(id);
        }
    }
    if (present.empty()) {
        // Nobody to link with: the player is in at once.
        room.add_member(joiner.id);
        // hand_over_ownership sets the owner to 0 when the last member leaves, so the first to
        // arrive in an emptied room takes it over.
        if (!room.has_member(room.owner()) || room.owner() == 0) {
            room.set_owner(joiner.id);
        }
        joiner.in_lobby = true;
        send(joiner, SyncResponses::snapshot(room.key(), room.difficulty(), room.owner() == joiner.id,
                                             lobby_records(room), true));
        return;
    }
    const int64_t ice_request_id = next_ice_request_id++;
    // The setup's deadline is ice_timeout from now; tick ends any setup past it.
    room.setup().emplace(ice_request_id, joiner.id, present, now + options.ice_timeout);
    SPDLOG_DEBUG("room {}: player {} joins, ICE id {} with {} members", room.key(), joiner.id, ice_request_id,
                 present.size());
    // The joiner's snapshot lists the lobby with the joiner last, before it is a member.
    send(joiner, SyncResponses::snapshot(room.key(), room.difficulty(), room.owner() == joiner.id,
                                         lobby_records(room, joiner.id), true));
    send(joiner, SyncResponses::create_ice_streams(present, ice_request_id));
    const std::string about = SyncResponses::player_is_about_to_join(record(joiner, &room), ice_request_id);
    for (const int64_t id : present) {
        send(id, about);
    }
}

// The setup is reset first. If the joiner's connection is gone, it is not added and the room keeps
// its current owner.
void RoomService::finish_join(Room& room) {
    const int64_t joiner_id = room.setup()->joiner();
    room.setup().reset();
    RoomPlayer* joiner = player_by_id(joiner_id);
    if (joiner == nullptr) {
        return;
    }
    room.add_member(joiner_id);
    if (!room.has_member(room.owner())) {
        room.set_owner(joiner_id);
    }
    joiner->in_lobby = true;
    SPDLOG_DEBUG("room {}: player {} joined", room.key(), joiner_id);
    broadcast(room, SyncResponses::player_state(record(*joiner, &room), State::GameRoomPlayerState_PlayerJoined));
}

void RoomService::fail_join(Room& room, int64_t cause, Clock::time_point now) {
    // The setup is copied out before the reset, because its joiner and members are still needed
    // for the messages.
    const IceSetup setup = *room.setup();
    room.setup().reset();
    RoomPlayer* joiner = player_by_id(setup.joiner());
    SyncResponses::Player joiner_record;
    joiner_record.id = setup.joiner();
    std::string joiner_name;
    if (joiner != nullptr) {
        joiner_name = joiner->username;
        joiner_record = record(*joiner, &room);
        joiner_record.username = joiner_name;
    }
    SPDLOG_DEBUG("room {}: player {} failed to join, ICE id {}, caused by {}", room.key(), setup.joiner(),
                 setup.request_id(), cause);
    const std::string message = SyncResponses::ice_fail_join(joiner_record, record(cause, &room), room.key());
    // Only members of the setup still in this room's lobby are told; those who left or went to a
    // match are not.
    for (const int64_t member : setup.members()) {
        const RoomPlayer* present = player_by_id(member);
        if (present != nullptr && present->room == room.key() && present->in_lobby) {
            send(*present, message);
        }
    }
    // The joiner is told only if it still belongs to this room, and is then moved to a fresh room.
    if (joiner != nullptr && joiner->room == room.key()) {
        send(*joiner, message);
        // The joiner gets a room of its own.
        if (room.has_member(joiner->id)) {
            room.remove_member(joiner->id);
            if (room.owner() == joiner->id) {
                hand_over_ownership(room);
            }
        }
        joiner->room.clear();
        joiner->in_lobby = false;
        fresh_room(*joiner);
    }
    // With the setup gone, the next queued player may start.
    start_next_join(room, now);
}

void RoomService::hand_over_ownership(Room& room) {
    // The member who joined first and is still there.
    if (room.members().empty()) {
        room.set_owner(0);
        return;
    }
    const int64_t next = room.members().front();
    room.set_owner(next);
    if (const RoomPlayer* owner = player_by_id(next)) {
        broadcast(room, SyncResponses::player_state(record(*owner, &room), State::GameRoomPlayerState_Owner), true);
    }
}

void RoomService::forget_if_abandoned(const std::string& key) {
    const auto found = rooms.find(key);
    if (found != rooms.end() && found->second.abandoned()) {
        SPDLOG_DEBUG("room {} is empty and goes", key);
        rooms.erase(found);
    }
}

// The closing flag makes each connection close once, and later ticks skip it. A connection with no
// id is closed authentication_timeout after opening; any connection is closed after idle_timeout
// without a frame.
void RoomService::tick(Clock::time_point now) {
    for (auto& [client, player] : players) {
        if (player.closing) {
            continue;
        }
        const bool unauthenticated = player.id == 0 && now - player.connected_at >= options.authentication_timeout;
        const bool idle = now - player.last_activity >= options.idle_timeout;
        if (unauthenticated || idle) {
            player.closing = true;
            ++counters.timed_out;
            SPDLOG_DEBUG("connection {} closed: {}", client, unauthenticated ? "not authenticated" : "idle");
            outbox.close(client);
        }
    }
    // Expired keys are gathered first. fail_join inserts rooms through fresh_room and
    // forget_if_abandoned erases them, so neither runs while rooms is being walked.
    std::vector<std::string> expired;
    for (const auto& [key, room] : rooms) {
        if (room.setup() && now >= room.setup()->deadline()) {
            expired.push_back(key);
        }
    }
    for (const std::string& key : expired) {
        const auto found = rooms.find(key);
        // Each key is looked up again and its setup checked before use.
        if (found == rooms.end() || !found->second.setup()) {
            continue;
        }
        // The first link not finished in the current phase is named as the cause.
        fail_join(found->second, found->second.setup()->first_unfinished_member(), now);
        forget_if_abandoned(key);
    }
}

Room* RoomService::room_of(const RoomPlayer& player) {
    if (player.room.empty()) {
        return nullptr;
    }
    const auto found = rooms.find(player.room);
    return found == rooms.end() ? nullptr : &found->second;
}

// Two lookups: player id to connection, then connection to record. Either may miss, giving null.
RoomPlayer* RoomService::player_by_id(int64_t id) {
    const auto client = clients_by_player.find(id);
    if (client == clients_by_player.end()) {
        return nullptr;
    }
    const auto found = players.find(client->second);
    return found == players.end() ? nullptr : &found->second;
}

SyncResponses::Player RoomService::record(const RoomPlayer& player, const Room* room) const {
    return {player.id,           player.username, player.level, room != nullptr && room->owner() == player.id,
            player.character_id, player.ready};
}

// An unknown id gives a record with only the id set, leaving every other field at its default.
SyncResponses::Player RoomService::record(int64_t id, const Room* room) {
    if (const RoomPlayer* player = player_by_id(id)) {
        return record(*player, room);
    }
    SyncResponses::Player unknown;
    unknown.id = id;
    return unknown;
}

// Lists the members in the lobby, in join order. If extra is non-zero, its record is added last
// even when it is not a member; it is skipped in the loop so it never appears twice.
std::vector<SyncResponses::Player> RoomService::lobby_records(const Room& room, int64_t extra) {
    std::vector<SyncResponses::Player> records;
    for (const int64_t id : room.members()) {
        const RoomPlayer* member = player_by_id(id);
        if (member != nullptr && member->in_lobby && id != extra) {
            records.push_back(record(*member, &room));
        }
    }
    if (extra != 0) {
        records.push_back(record(extra, &room));
    }
    return records;
}

void RoomService::send(const RoomPlayer& player, std::string message) {
    outbox.send(player.client, std::move(message));
}

// A player id with no connection is dropped without notice.
void RoomService::send(int64_t player_id, const std::string& message) {
    if (const RoomPlayer* player = player_by_id(player_id)) {
        outbox.send(player->client, message);
    }
}

// By default only members in the lobby are sent to; with `all` set, members in a match are too.
// `except` leaves out one id, such as the sender.
void RoomService::broadcast(const Room& room, const std::string& message, bool all, int64_t except) {
    for (const int64_t id : room.members()) {
        const RoomPlayer* member = player_by_id(id);
        if (member != nullptr && id != except && (all || member->in_lobby)) {
            outbox.send(member->client, message);
        }
    }
}

// Draws each of the six letters uniformly from the alphabet, and draws the whole key again while
// it names an existing room.
std::string RoomService::new_room_key() {
    std::uniform_int_distribution<size_t> letter(0, ROOM_KEY_LETTERS.size() - 1);
    std::string key;
    do {
        key.clear();
        for (size_t i = 0; i < ROOM_KEY_LENGTH; ++i) {
            key += ROOM_KEY_LETTERS[letter(key_random)];
        }
    } while (rooms.count(key) != 0);
    return key;
}

} // namespace sync_server
