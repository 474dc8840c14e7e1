#pragma once

#include "message_helpers.hpp"

#include "autoload/game_session_data.hpp"
#include "autoload/game_sync_coordinator.hpp"
#include "autoload/global_signal_carrier.hpp"
#include "autoload/network_traversal_manager.hpp"
#include "game_events/game_event.hpp"
#include "network/incoming_message.hpp"
#include "network/network_message_observer.hpp"
#include "network/network_syncable_node.hpp"

#include "brondavel_test/engine_fixture.hpp"
#include "brondavel_test/ice_transport.hpp"
#include "brondavel_test/session_bus.hpp"
#include "brondavel_test/signal_recorder.hpp"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace network_test {

// The autoload services as the project makes them (signal hub, session,
// traversal manager, the coordinator from its autoload scene), with a
// recording transport in place of the ICE agents.
class NetworkServicesTest : public brondavel_test::EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Players `local` and `remote` in the session, `local` the local one.
    void set_players(int64_t local, const std::vector<int64_t>& remote);
    // Waits until the incoming thread has handled everything delivered so far.
    void drain_incoming();
    // Waits until everything queued so far has been broadcast; returns the
    // datagrams broadcast since the previous drain.
    std::vector<std::string> drain_outgoing();
    // Delivers a datagram from `sender` as its ICE agent would.
    void deliver(int64_t sender, const std::string& bytes, int64_t stream_id = 500);

    GlobalSignalCarrier* carrier = nullptr;
    GameSessionData* session = nullptr;
    NetworkTraversalManager* traversal = nullptr;
    brondavel_test::RecordingIceManager* transport = nullptr;
    GameSyncCoordinator* coordinator = nullptr;
    brondavel_test::PlayerDisconnectedRecorder* disconnections = nullptr;
    // Receives the game-score messages that drain_incoming sends.
    RecordingObserver sentinel{{flatice::GAME_MESSAGE_TYPE_GAME_SCORE_UPDATED}};

private:
    size_t drained = 0;
};

} // namespace network_test
