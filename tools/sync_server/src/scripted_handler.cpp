#include "sync_server/scripted_handler.hpp"

#include "sync_server/websocket_frame.hpp"

#include <utility>

namespace sync_server {

ScriptedHandler::ScriptedHandler(Script script) : script(std::move(script)) {}

std::string ScriptedHandler::frame_header(uint64_t size) { return websocket_frame_header(size); }

bool ScriptedHandler::on_accept() {
    {
        std::lock_guard lock(mutex);
        ++accepted_count;
    }
    changed.notify_all();
    return script.fault != Fault::SILENCE;
}

bool ScriptedHandler::on_upgrade(const Handshake& handshake) {
    {
        std::lock_guard lock(mutex);
        handshake_records.push_back(handshake);
    }
    changed.notify_all();
    return script.fault != Fault::REFUSE_UPGRADE;
}

std::vector<std::pair<std::string, std::string>> ScriptedHandler::upgrade_answer_fields() {
    return script.upgrade_answer_fields;
}

void ScriptedHandler::on_open(const std::shared_ptr<Connection>& connection) {
    for (const std::string& frame : script.frames) {
        connection->send(frame);
    }
    switch (script.fault) {
    case Fault::CLOSE_FRAME:
        connection->close();
        break;
    case Fault::DROP_TCP:
        connection->drop();
        break;
    // Announced in its header only: the client refuses it before any payload.
    case Fault::OVERSIZED_FRAME:
        connection->send_raw(frame_header(OVERSIZED_FRAME_SIZE));
        break;
    default:
        break;
    }
    for (const std::string& bytes : script.raw) {
        connection->send_raw(bytes);
    }
}

void ScriptedHandler::on_message(const std::shared_ptr<Connection>&, std::string_view message) {
    {
        std::lock_guard lock(mutex);
        received_messages.emplace_back(message);
    }
    changed.notify_all();
}

void ScriptedHandler::on_close(const std::shared_ptr<Connection>&) {
    {
        std::lock_guard lock(mutex);
        ++ended_count;
    }
    changed.notify_all();
}

std::vector<Handshake> ScriptedHandler::handshakes() const {
    std::lock_guard lock(mutex);
    return handshake_records;
}

std::vector<std::string> ScriptedHandler::received() const {
    std::lock_guard lock(mutex);
    return received_messages;
}

size_t ScriptedHandler::accepted() const {
    std::lock_guard lock(mutex);
    return accepted_count;
}

size_t ScriptedHandler::ended() const {
    std::lock_guard lock(mutex);
    return ended_count;
}

bool ScriptedHandler::wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, done);
}

bool ScriptedHandler::wait_for_received(size_t count, std::chrono::milliseconds timeout) const {
    return wait_until([&] { return received_messages.size() >= count; }, timeout);
}

bool ScriptedHandler::wait_for_accepted(size_t count, std::chrono::milliseconds timeout) const {
    return wait_until([&] { return accepted_count >= count; }, timeout);
}

bool ScriptedHandler::wait_for_ended(size_t count, std::chrono::milliseconds timeout) const {
    return wait_until([&] { return ended_count >= count; }, timeout);
}

} // namespace sync_server
