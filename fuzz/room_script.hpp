#pragma once

// The input of the room_service fuzz target: a script of operations that the
// script runs against a fresh RoomService (room size 3, room keys from a fixed
// seed, chat lines and ICE descriptions of at most 8 bytes). The seed writer
// (fuzz/seeds/) writes its scripts in the same form.
//
// Each operation is one byte, (client - 1) * 8 + operation for clients 1 to
// CLIENTS (higher bytes wrap around the clients), followed by the operation's
// own bytes:
//
//   CONNECT, DISCONNECT   (none) the connection opens or ends; ignored when it
//                         is already open or closed
//   TICK                  seconds: the clock moves on and the service ticks
//   FRAME                 length, the frame's bytes: one received frame as is
//   ANSWER_ICE            (none) the client answers the ICE messages it got so
//                         far as the game does (a description for each stream
//                         to create or joiner, a connected status for each
//                         swapped description), each answer once
//   REQUEST (5, 6, 7)     kind (RequestKind, modulo 12), choice, flags, then
//                         the kind's bytes: a well-formed request whose players,
//                         ICE request id and room key come from what the
//                         server sent (see request() in room_script.cpp)
//
// The script's end ends every connection still open. A missing byte reads as 0.

#include "sync_message_generated.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace room_script {

// Connections a script drives: client ids 1 to CLIENTS.
inline constexpr uint8_t CLIENTS = 6;

enum Operation : uint8_t {
    CONNECT = 0,
    DISCONNECT = 1,
    TICK = 2,
    FRAME = 3,
    ANSWER_ICE = 4,
    REQUEST = 5,
};

enum RequestKind : uint8_t {
    AUTHENTICATE = 0,
    // flags bit 0 clear: the room of a key the server handed out, the next
    // byte choosing among them in the order they were sent.
    JOIN = 1,
    ICE_DESCRIPTION = 2,
    ICE_STATUS = 3,
    LEAVE = 4,
    PLAYER_CHANGE = 5,
    CHAT = 6,
    DIFFICULTY = 7,
    START_GAME = 8,
    GAME_OVER = 9,
    PLAY_AGAIN = 10,
    // A message of a table kind without its member.
    WITHOUT_MEMBER = 11,
};

// One message the service sent.
struct Sent {
    uint8_t client = 0;
    flatsync::SYNC_MESSAGE_TYPE kind = flatsync::SYNC_MESSAGE_TYPE_NONE;
};

// Runs one script and returns every message the service sent, in order.
// Aborts when a sent message does not verify as a sync message, or when a
// room or player stays behind after every connection ended.
std::vector<Sent> run(const uint8_t* data, size_t size);

} // namespace room_script
