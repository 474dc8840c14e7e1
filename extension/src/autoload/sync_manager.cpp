#include "autoload/sync_manager.hpp"

#include "shared/debug_config/game_debug_config.hpp"
#include "sync/sync_events/sync_event.hpp"
#include "sync/sync_events/sync_message_reader.hpp"
#include "sync/websocket_client/ssl_websocket_client.hpp"
#include "util/gd_util.hpp"
#include "util/thread_util.hpp"

#include <godot_cpp/core/class_db.hpp>
#include <spdlog/spdlog.h>

#include <exception>
#include <string>

using namespace godot;

namespace {

constexpr size_t BUILDER_INITIAL_SIZE = 10240;
constexpr const char* DEFAULT_SYNC_SERVER_PORT = "443";

// Bound under the names of the signals they emit; the client's deferred calls
// use the same names.
constexpr const char* SYNC_CONNECTED = "SYNC_CONNECTED";
constexpr const char* SYNC_MESSAGE_RECEIVED = "SYNC_MESSAGE_RECEIVED";
constexpr const char* SYNC_ERROR = "SYNC_ERROR";
constexpr const char* SYNC_DISCONNECTED = "SYNC_DISCONNECTED";

} // namespace

SyncManager::SyncManager() : builder(BUILDER_INITIAL_SIZE) {}

SyncManager::~SyncManager() {
    if (client) {
        close();
    }
}

void SyncManager::_bind_methods() {
    ClassDB::bind_method(D_METHOD(SYNC_CONNECTED), &SyncManager::emit_connect_signal);
    ClassDB::bind_method(D_METHOD(SYNC_ERROR, "error"), &SyncManager::emit_error_signal);
    ClassDB::bind_method(D_METHOD(SYNC_MESSAGE_RECEIVED, "message"), &SyncManager::emit_message_received_signal);
    ClassDB::bind_method(D_METHOD(SYNC_DISCONNECTED), &SyncManager::emit_disconnect_signal);

    ClassDB::add_signal(get_class_static(), MethodInfo(SYNC_CONNECTED));
    ClassDB::add_signal(get_class_static(),
                        MethodInfo(SYNC_MESSAGE_RECEIVED, PropertyInfo(Variant::PACKED_BYTE_ARRAY, "message")));
    ClassDB::add_signal(get_class_static(), MethodInfo(SYNC_ERROR, PropertyInfo(Variant::STRING, "error")));
    ClassDB::add_signal(get_class_static(), MethodInfo(SYNC_DISCONNECTED));
}

void SyncManager::_ready() {
    set_process(false);
    set_physics_process(false);
}

void SyncManager::start() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    start(GameDebugConfig::get_instance());
}

void SyncManager::start(const GameDebugConfig& config) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    SPDLOG_INFO("Starting the Sync services...");
    if (client) {
        SPDLOG_WARN("Sync services are already running. Closing previous connection...");
        client->blocking_stop();
    }

    // The callbacks run on the client's I/O thread: they only queue calls for the main thread.
    WebsocketClient::Options options{
        .host = config.get<std::string>("game.sync_server.host", BRONDAVEL_SYNC_SERVER_HOST),
        .port = config.get<std::string>("game.sync_server.port", DEFAULT_SYNC_SERVER_PORT),
        .target = "/",
        .on_connected = [this] { call_deferred(SYNC_CONNECTED); },
        .on_message =
            [this](std::string_view bytes) {
                PackedByteArray message;
                message.resize(static_cast<int64_t>(bytes.size()));
                std::copy(bytes.begin(), bytes.end(), message.ptrw());
                call_deferred(SYNC_MESSAGE_RECEIVED, message);
            },
        .on_error =
            [this](const std::string_view& stage) {
                // The stage name, one byte per character up to the first NUL.
                call_deferred(SYNC_ERROR, String(std::string(stage).c_str()));
            },
        .on_disconnected = [this] { call_deferred(SYNC_DISCONNECTED); },
    };

    client = std::make_shared<SSLWebsocketClient>(std::move(options));
    client->start();
}

bool SyncManager::send(const sync_events::SyncEvent& event) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (!client || !client->is_connected()) {
        builder.Clear();
        return false;
    }
    bool queued = false;
    try {
        client->send(event.serialise(builder));
        queued = true;
    } catch (const std::exception& e) {
        SPDLOG_ERROR("Failed to send a sync message: {}", e.what());
    }
    builder.Clear();
    return queued;
}

bool SyncManager::is_connected() const {
    BRONDAVEL_MAIN_THREAD_ONLY();
    return client && client->is_connected();
}

void SyncManager::clear_buffer() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    builder.Clear();
}

void SyncManager::close() noexcept {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (!client) {
        return;
    }
    try {
        SPDLOG_WARN("Stopping Sync client...");
        client->blocking_stop();
        client.reset();
        SPDLOG_WARN("Successfully stopped the Sync client");
    } catch (...) {
        client.reset();
    }
}

std::optional<const flatsync::SyncMessage*> SyncManager::get_sync_message(const PackedByteArray& message) {
    if (message.is_empty()) {
        return std::nullopt;
    }
    const flatsync::SyncMessage* root =
        sync_events::verify_sync_message(message.ptr(), static_cast<size_t>(message.size()));
    if (root == nullptr) {
        return std::nullopt;
    }
    return root;
}

void SyncManager::emit_connect_signal() { GDUtil::emit_signal(this, SYNC_CONNECTED); }

void SyncManager::emit_error_signal(const String& error) { GDUtil::emit_signal(this, SYNC_ERROR, error); }

void SyncManager::emit_message_received_signal(const PackedByteArray& message) {
    GDUtil::emit_signal(this, SYNC_MESSAGE_RECEIVED, message);
}

void SyncManager::emit_disconnect_signal() { GDUtil::emit_signal(this, SYNC_DISCONNECTED); }
