#pragma once

#include "sync/websocket_client/websocket_client.hpp"
#include "sync_message_generated.h"

#include <flatbuffers/flatbuffers.h>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>

#include <memory>
#include <optional>

class GameDebugConfig;

namespace sync_events {
class SyncEvent;
}

// The engine-side face of the sync-server connection, the autoload service at
// "/root/SyncManager". It owns the secure WebSocket client and the builder that
// every outgoing request is written into, turns the client's callbacks (on the
// client's I/O thread) into four signals emitted on the main thread, and
// verifies received bytes for the screens that read them.
//
// Every operation runs on the main thread; the client's callbacks only queue
// deferred calls of the four bound methods.
class SyncManager : public godot::Node {
    GDCLASS(SyncManager, godot::Node)

public:
    SyncManager();
    ~SyncManager() override;

    void _enter_tree() override {}
    void _exit_tree() override {}
    void _ready() override;
    void _process(double) override {}
    void _physics_process(double) override {}

    // (Re)starts the connection with the host and port of the debug property
    // file ("game.sync_server.host", "game.sync_server.port"), or the build's
    // sync-server host on port 443.
    void start();
    // The same with an explicit configuration.
    void start(const GameDebugConfig& config);
    // Writes the request and queues it on the open connection; false, sending
    // nothing, without one or when the client cannot take it. The builder is
    // empty afterwards in every case.
    bool send(const sync_events::SyncEvent& event);
    bool is_connected() const;
    void clear_buffer();
    // Stops and releases the client; nothing without one. Returns without
    // waiting on the network (see WebsocketClient::blocking_stop).
    void close() noexcept;

    // The verified sync message inside the array's bytes (valid while the
    // array lives unchanged), or nothing for empty or unverifiable bytes.
    static std::optional<const flatsync::SyncMessage*> get_sync_message(const godot::PackedByteArray& message);

protected:
    static void _bind_methods();

private:
    void emit_connect_signal();
    void emit_error_signal(const godot::String& error);
    void emit_message_received_signal(const godot::PackedByteArray& message);
    void emit_disconnect_signal();

    flatbuffers::FlatBufferBuilder builder;
    std::shared_ptr<WebsocketClient> client;

    friend struct SyncManagerTestAccess;
};
