#pragma once

// Test hooks of the sync server: a handler that sends scripted frames, plays
// one fault and records what the clients did.

#include "sync_server/server.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace sync_server {

enum class Fault {
    NONE,
    CLOSE_FRAME,     // after the scripted frames: a WebSocket close frame
    DROP_TCP,        // after the scripted frames: the TCP connection dropped
    REFUSE_UPGRADE,  // the upgrade request answered with HTTP 403
    SILENCE,         // the TCP connection accepted, then nothing at all
    OVERSIZED_FRAME, // after the scripted frames: the header of a frame over 16 MiB, without its payload
};

struct Script {
    std::vector<std::string> frames; // sent in order once a connection opens
    Fault fault = Fault::NONE;
    // Written as they stand after the frames (see Connection::send_raw); the
    // server then answers nothing more on the connection.
    std::vector<std::string> raw = {};
    // Added to the answer of the upgrade (see Handler::upgrade_answer_fields).
    std::vector<std::pair<std::string, std::string>> upgrade_answer_fields = {};
};

class ScriptedHandler : public Handler {
public:
    // One byte over the 16 MiB a client takes in one message.
    static constexpr uint64_t OVERSIZED_FRAME_SIZE = 16 * 1024 * 1024 + 1;

    // The header of an unmasked, final binary frame announcing `size` bytes.
    static std::string frame_header(uint64_t size);

    explicit ScriptedHandler(Script script = {});

    bool on_accept() override;
    bool on_upgrade(const Handshake& handshake) override;
    std::vector<std::pair<std::string, std::string>> upgrade_answer_fields() override;
    void on_open(const std::shared_ptr<Connection>& connection) override;
    void on_message(const std::shared_ptr<Connection>& connection, std::string_view message) override;
    void on_close(const std::shared_ptr<Connection>& connection) override;

    // Records, in the order they happened.
    std::vector<Handshake> handshakes() const;
    std::vector<std::string> received() const;
    size_t accepted() const;
    size_t ended() const;

    // Wait until at least `count` of them exist; false after the time-out.
    bool wait_for_received(size_t count, std::chrono::milliseconds timeout) const;
    bool wait_for_accepted(size_t count, std::chrono::milliseconds timeout) const;
    bool wait_for_ended(size_t count, std::chrono::milliseconds timeout) const;

private:
    bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) const;

    const Script script;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<Handshake> handshake_records;
    std::vector<std::string> received_messages;
    size_t accepted_count = 0;
    size_t ended_count = 0;
};

} // namespace sync_server
