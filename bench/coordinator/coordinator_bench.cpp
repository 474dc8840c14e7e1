// Game events through the sync coordinator against the bare ICE link, in the
// same run. Two coordinators live in this one process (one engine), each with
// its own traversal manager; the two traversal managers are linked by real
// libnice agents over 127.0.0.1, as two players' machines would be:
//
//   Latency_Coordinator: send_nat_message on one coordinator until the
//       observer of the other is called (broadcast thread, ICE, the incoming
//       thread's verification and routing), one event at a time;
//   Latency_Ice: a JuiceManager broadcast until the other's message callback;
//   Throughput_*: the same paths with at most 64 events in flight.
// The datagram is the same in both: one gold-collected game message.
//
//   build/default/bench/coordinator/coordinator_bench

#include "autoload/game_session_data.hpp"
#include "autoload/game_sync_coordinator.hpp"
#include "autoload/global_signal_carrier.hpp"
#include "autoload/network_traversal_manager.hpp"
#include "game_events/gold_collected.hpp"
#include "multiplayer/juice/juice_manager.hpp"
#include "network/incoming_message.hpp"
#include "network/network_message_observer.hpp"
#include "register_types.hpp"

#include "brondavel_bench/delivery.hpp"
#include "brondavel_test/ice_transport.hpp"

#include <benchmark/benchmark.h>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/classes/window.hpp>
#include <headless/extension.hpp>
#include <headless/runtime.hpp>
#include <spdlog/spdlog.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

using namespace std::chrono_literals;

constexpr int64_t FIRST = 1;
constexpr int64_t SECOND = 2;
constexpr uint64_t WINDOW = 64;

const bool quiet_log = [] {
    spdlog::set_level(spdlog::level::err);
    return true;
}();

using brondavel_bench::Counter;

// Counts the gold-collected messages routed to it.
class CountingObserver : public NetworkMessageObserver {
public:
    std::unordered_set<flatice::GAME_MESSAGE_TYPE> get_observed_events() const override {
        return {flatice::GAME_MESSAGE_TYPE_GOLD_COLLECTED};
    }
    void unsafe_process_network_event(IncomingMessage&&) override { received.add(); }
    Counter received;
};

std::string gold_datagram() {
    flatbuffers::FlatBufferBuilder builder(1024);
    const auto [data, size] = game_events::GoldCollected(42).serialise(builder);
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Streams on both sides, descriptions swapped, both CONNECTED. `create`,
// `description` and `connect` act on one side; the counters report its events.
struct Side {
    std::function<bool(const ICEOptions&)> create;
    std::function<std::optional<std::string>(int64_t)> description;
    std::function<bool(int64_t, const char*)> connect;
    Counter& gathered;
    Counter& connected;
    int64_t player;  // this side's own player id
};

void link(Side first, Side second) {
    if (!first.create(ICEOptions{7, second.player, "", 0, {}, true}) ||
        !second.create(ICEOptions{7, first.player, "", 0, {}, false}) || !first.gathered.wait_for(1, 30s) ||
        !second.gathered.wait_for(1, 30s)) {
        throw std::runtime_error("gathering failed");
    }
    const auto first_description = first.description(second.player);
    const auto second_description = second.description(first.player);
    if (!first_description || !second_description || !first.connect(second.player, second_description->c_str()) ||
        !second.connect(first.player, first_description->c_str()) || !first.connected.wait_for(1, 30s) ||
        !second.connected.wait_for(1, 30s)) {
        throw std::runtime_error("the link did not connect");
    }
}

// The engine with the library, the session of two players, and two
// coordinators, each over its own linked traversal manager.
class Services {
public:
    Services() {
        std::string error;
        headless::use_fixed_clock(60.0);
        headless::initialize();
        library = headless::ExtensionLibrary::from_entry(&brondavel_init_extension, error);
        if (!library) throw std::runtime_error(error);
        library->initialize();
        spdlog::set_level(spdlog::level::err);  // the library's entry set up the logger again
        godot::Window* root = headless::root();

        auto* carrier = memnew(GlobalSignalCarrier);
        carrier->set_name("SignalCarrier");
        root->add_child(carrier);
        auto* session = memnew(GameSessionData);
        session->set_name("GameSessionData");
        root->add_child(session);
        session->set_local_player_id(FIRST)
            .add_player(GamePlayer(FIRST, "first", 1, true, 0, 0))
            .add_player(GamePlayer(SECOND, "second", 1, false, 0, 0));

        // Each coordinator finds the traversal manager at its autoload path
        // when it enters the tree: the second one is put there for the second.
        NetworkTraversalManager* first_traversal = add_traversal();
        NetworkTraversalManager* second_traversal = memnew(NetworkTraversalManager);
        brondavel_test::use_loopback_ice(*second_traversal);
        Counter gathered[2], connected[2];
        NetworkTraversalManager* traversals[2] = {first_traversal, second_traversal};
        for (int i = 0; i < 2; ++i) {
            traversals[i]->set_on_candidate_gathering_complete([&, i](int64_t, int64_t, bool) { gathered[i].add(); });
            traversals[i]->set_on_candidate_state_changed([&, i](int64_t, int64_t, ICEConnectionState state) {
                if (state == ICEConnectionState::CONNECTED) connected[i].add();
            });
        }
        const auto side = [&](int i, int64_t player) {
            NetworkTraversalManager* traversal = traversals[i];
            return Side{[traversal](const ICEOptions& options) { return traversal->create_stream(options); },
                        [traversal](int64_t id) { return traversal->get_ice_sdp_string(id); },
                        [traversal](int64_t id, const char* sdp) { return traversal->connect_ice_player(id, sdp); },
                        gathered[i], connected[i], player};
        };
        link(side(0, FIRST), side(1, SECOND));

        sender = add_coordinator();
        first_traversal->set_name("FirstTraversal");
        second_traversal->set_name("GlobalNetworkTraversalManager");
        root->add_child(second_traversal);
        receiver = add_coordinator();
        receiver->register_observer(observer);
    }

    ~Services() {
        receiver->unregister_observer(observer);
        headless::shutdown();
        library->deinitialize();
    }

    GameSyncCoordinator* sender = nullptr;
    GameSyncCoordinator* receiver = nullptr;
    CountingObserver observer;

private:
    NetworkTraversalManager* add_traversal() {
        auto* traversal = memnew(NetworkTraversalManager);
        brondavel_test::use_loopback_ice(*traversal);
        traversal->set_name("GlobalNetworkTraversalManager");
        headless::root()->add_child(traversal);
        return traversal;
    }

    GameSyncCoordinator* add_coordinator() {
        auto* coordinator = memnew(GameSyncCoordinator);
        auto* timer = memnew(godot::Timer);
        timer->set_name("MultiplayerSyncTimer");
        coordinator->add_child(timer);
        headless::root()->add_child(coordinator);
        return coordinator;
    }

    std::unique_ptr<headless::ExtensionLibrary> library;
};

std::unique_ptr<Services>& services() {
    static std::unique_ptr<Services> instance;
    if (!instance) instance = std::make_unique<Services>();
    return instance;
}

// One side of a bare ICE link.
struct IcePeer {
    IcePeer()
        : gathering_complete([this](int64_t, int64_t, bool) { gathered.add(); }),
          state_changed([this](int64_t, int64_t, ICEConnectionState state) {
              if (state == ICEConnectionState::CONNECTED) connected.add();
          }),
          message([this](int64_t, int64_t, const std::string_view&) { received.add(); }),
          manager(gathering_complete, state_changed, message, JuiceAgentSettings{{"127.0.0.1"}, false}) {}

    Side side(int64_t player) {
        return Side{[this](const ICEOptions& options) { return manager.create_stream(options); },
                    [this](int64_t id) { return manager.get_ice_sdp_string(id); },
                    [this](int64_t id, const char* sdp) { return manager.connect_ice_player(id, sdp); }, gathered,
                    connected, player};
    }
    void send(const std::string& bytes) {
        manager.broadcast({reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())});
    }

    Counter gathered, connected, received;
    ICEGatheringCompleteCallback gathering_complete;
    ICEStateChangedCallback state_changed;
    ICEMessageCallback message;
    JuiceManager manager;
};

struct IceLink {
    IceLink() { link(first.side(FIRST), second.side(SECOND)); }
    IcePeer first, second;
};

// One event per iteration, waiting for it on the other side.
void run_latency(benchmark::State& state, const std::function<void()>& send_one, Counter& received) {
    for (auto _ : state) {
        const uint64_t before = received.get();
        send_one();
        if (!received.wait_for(before + 1, 1s)) {
            state.SkipWithError("event lost");
            break;
        }
    }
}

void send_gold(GameSyncCoordinator* coordinator) {
    coordinator->send_nat_message(std::make_unique<game_events::GoldCollected>(42));
}

void BM_Latency_Coordinator(benchmark::State& state) {
    Services& s = *services();
    run_latency(state, [&] { send_gold(s.sender); }, s.observer.received);
}

void BM_Latency_Ice(benchmark::State& state) {
    IceLink ice;
    const std::string datagram = gold_datagram();
    run_latency(state, [&] { ice.first.send(datagram); }, ice.second.received);
}

void BM_Throughput_Coordinator(benchmark::State& state) {
    Services& s = *services();
    brondavel_bench::run_window(state, [&] { send_gold(s.sender); }, s.observer.received, WINDOW);
}

void BM_Throughput_Ice(benchmark::State& state) {
    IceLink ice;
    const std::string datagram = gold_datagram();
    brondavel_bench::run_window(state, [&] { ice.first.send(datagram); }, ice.second.received, WINDOW);
}

BENCHMARK(BM_Latency_Ice)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Latency_Coordinator)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Throughput_Ice)->UseRealTime();
BENCHMARK(BM_Throughput_Coordinator)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    services().reset();
    benchmark::Shutdown();
    return 0;
}
