#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The most bytes of one text from outside (a player's name, a room key, a chat
// line, a text the sync server sends) that a log line quotes.
inline constexpr size_t MAX_LOGGED_TEXT_BYTES = 64;

// Text from outside for a log line: at most `limit` bytes of it, every byte
// that is not printable ASCII escaped (CR and LF as \r and \n, others as
// \xNN, the backslash doubled), so that it stays on one line; a cut text ends
// with "... (<size> bytes)". Every text that a server or a peer sends goes
// through here before it reaches a log line.
std::string loggable_text(std::string_view text, size_t limit = MAX_LOGGED_TEXT_BYTES);
