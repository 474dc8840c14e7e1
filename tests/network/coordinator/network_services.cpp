#include "network_services.hpp"

#include "game_events/game_score_updated.hpp"
#include "game_events/voice_message_event.hpp"
#include "voice_chat/opus_data.hpp"

#include "brondavel_test/game_scenes.hpp"

#include <godot_cpp/classes/window.hpp>

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace network_test {

namespace {
const char* const MARKER = "outgoing marker ";
} // namespace

void NetworkServicesTest::SetUp() {
    EngineTest::SetUp();
    brondavel_test::PlayerDisconnectedRecorder::register_once();
    carrier = memnew(GlobalSignalCarrier);
    carrier->set_name("SignalCarrier");
    add_to_root(carrier);
    session = memnew(GameSessionData);
    session->set_name("GameSessionData");
    add_to_root(session);
    traversal = memnew(NetworkTraversalManager);
    traversal->set_name("GlobalNetworkTraversalManager");
    transport =
        &NetworkTraversalManagerTestAccess::replace_ice_manager<brondavel_test::RecordingIceManager>(*traversal);
    add_to_root(traversal);
    godot::Node* scene = brondavel_test::instantiate_game_scene("res://autoload/GlobalGameSyncCoordinator.tscn");
    coordinator = godot::Object::cast_to<GameSyncCoordinator>(scene);
    ASSERT_NE(coordinator, nullptr);
    add_to_root(coordinator);
    disconnections = add_to_root(memnew(brondavel_test::PlayerDisconnectedRecorder));
    ASSERT_TRUE(disconnections->listen_to(carrier));
    coordinator->register_observer(sentinel);
    // Both threads are past their first log line before a test captures the
    // log (a capture must not begin or end while another thread logs).
    drain_incoming();
    drain_outgoing();
}

void NetworkServicesTest::TearDown() {
    if (coordinator != nullptr) {
        coordinator->unregister_observer(sentinel);
    }
    EngineTest::TearDown();
}

void NetworkServicesTest::set_players(int64_t local, const std::vector<int64_t>& remote) {
    session->clear().set_local_player_id(local);
    session->add_player(GamePlayer(local, "local", 1, true, 0, 0));
    for (int64_t id : remote) {
        session->add_player(GamePlayer(id, "remote", 1, false, 0, 0));
    }
}

void NetworkServicesTest::drain_incoming() {
    const size_t seen = sentinel.received().size();
    deliver(0, message_bytes(game_events::GameScoreUpdated(static_cast<int32_t>(seen))));
    ASSERT_TRUE(sentinel.wait_for(seen + 1));
}

void NetworkServicesTest::deliver(int64_t sender, const std::string& bytes, int64_t stream_id) {
    transport->deliver_message(sender, stream_id, bytes);
}

std::vector<std::string> NetworkServicesTest::drain_outgoing() {
    static int markers = 0;
    const std::string text = MARKER + std::to_string(++markers);
    OpusData packet;
    std::memcpy(packet.get_data(), text.data(), text.size());
    packet.set_size(static_cast<int>(text.size()));
    coordinator->send_voice_message(std::make_unique<game_events::VoiceMessageEvent>(std::move(packet)));

    const auto is_marker = [](const std::string& bytes) {
        IncomingMessage message(0, 0, bytes);
        if (!message.deserialise()) {
            return false;
        }
        const auto* voice = message.get_message()->message_as_VOICE_MESSAGE();
        if (voice == nullptr || voice->data() == nullptr) {
            return false;
        }
        const std::string content(reinterpret_cast<const char*>(voice->data()->data()), voice->data()->size());
        return content.rfind(MARKER, 0) == 0;
    };
    const auto is_this_marker = [&](const std::string& bytes) {
        IncomingMessage message(0, 0, bytes);
        if (!is_marker(bytes) || !message.deserialise()) {
            return false;
        }
        const auto* data = message.get_message()->message_as_VOICE_MESSAGE()->data();
        return std::string(reinterpret_cast<const char*>(data->data()), data->size()) == text;
    };
    for (size_t count = drained + 1;; ++count) {
        if (!transport->wait_broadcasts(count)) {
            ADD_FAILURE() << "the outgoing queue did not drain";
            return {};
        }
        auto all = transport->broadcasts();
        if (is_this_marker(all[count - 1])) {
            std::vector<std::string> since(all.begin() + static_cast<std::ptrdiff_t>(drained),
                                           all.begin() + static_cast<std::ptrdiff_t>(count - 1));
            since.erase(std::remove_if(since.begin(), since.end(), is_marker), since.end());
            drained = count;
            return since;
        }
    }
}

} // namespace network_test
