// Game messages through the sync coordinator against the bare ICE link, ENet
// and plain UDP, all in the same run. Two coordinators live in this one process
// (one engine), each with its own traversal manager; the two traversal
// managers are linked by real libnice agents over 127.0.0.1, as two players'
// machines would be. Every path carries the same datagram, one 100-byte game
// message (a voice-message frame, the one type whose size can be chosen; the
// path does not depend on the type):
//
//   Coordinator: send_nat_message on one coordinator until the observer of
//       the other is called (broadcast thread, ICE, the incoming thread's
//       verification and routing);
//   Ice: a JuiceManager broadcast until the other's message callback;
//   EnetUnreliable, EnetUnsequenced: an unreliable ENet packet, flushed at
//       once, until the other host's service loop returns it;
//   Udp: send on a connected socket until recv returns on the other;
//   HandOff: one message through the router's queue and wake-up primitive
//       from the benchmark thread to a waiting thread (hand_off_link.hpp).
//       The coordinator's path is the ICE link plus two of these: the table
//       prints that sum as the floor the coordinator's threads allow.
//
//   Latency/<path>: one message at a time, the next as soon as the last has
//       arrived; the one-way time from the send call to the arrival, both read
//       from the steady clock of this process (p50, p99), and the heap
//       allocations per message of the whole process;
//   Isolated/<path>: the same with a pause of 1 ms before each message, so
//       that every thread on the way has gone to sleep;
//   Rate/<path>: the highest loss-free rate of a paced stream
//       (loss_free_rate.hpp).
//
// After the runs the program prints one table with the medians over the
// repetitions, the coordinator's ratios to the other paths and, from the
// library's timestamps (util/hop_trace.hpp, compiled into this program's own
// build of the library only), the coordinator's one-way time hop by hop.
// The machine is shared: interleave the repetitions.
//
//   build/default/bench/coordinator/coordinator_bench --benchmark_enable_random_interleaving=true

#include "autoload/game_session_data.hpp"
#include "autoload/game_sync_coordinator.hpp"
#include "autoload/global_signal_carrier.hpp"
#include "autoload/network_traversal_manager.hpp"
#include "game_events/game_event.hpp"
#include "multiplayer/juice/juice_manager.hpp"
#include "network/incoming_message.hpp"
#include "network/network_message_observer.hpp"
#include "register_types.hpp"
#include "util/hop_trace.hpp"

#include "allocation_count.hpp"
#include "arrivals.hpp"
#include "hand_off_link.hpp"
#include "loss_free_rate.hpp"
#include "udp_link.hpp"
#ifdef BRONDAVEL_BENCH_ENET
#include "enet_link.hpp"
#endif

#include "brondavel_bench/delivery.hpp"
#include "brondavel_test/ice_transport.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/classes/window.hpp>
#include <headless/extension.hpp>
#include <headless/runtime.hpp>
#include <spdlog/spdlog.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int64_t FIRST = 1;
constexpr int64_t SECOND = 2;
constexpr int64_t THIRD = 3;
constexpr int LATENCY_MESSAGES = 2000;
constexpr int ISOLATED_MESSAGES = 500;
// The pause before each message of the isolated-latency runs: longer than any
// thread of a path stays awake after its last message.
constexpr auto ISOLATION = 1ms;
constexpr int REPETITIONS = 5;

const bool quiet_log = [] {
    spdlog::set_level(spdlog::level::err);
    return true;
}();

using brondavel_bench::Counter;

constexpr size_t MESSAGE_SIZE = 100;

// The benchmark's game message: a voice-message frame whose payload makes the
// whole datagram MESSAGE_SIZE bytes long (the payload is chosen once), written
// from a fixed array, so that making and writing it allocates nothing.
class PaddedEvent final : public game_events::GameEvent {
public:
    std::pair<unsigned char*, unsigned int> serialise(flatbuffers::FlatBufferBuilder& builder) override {
        return write(builder, payload_size());
    }

    static size_t payload_size() {
        static const size_t size = [] {
            flatbuffers::FlatBufferBuilder builder(1024);
            for (size_t candidate = 0; candidate < PAYLOAD.size(); ++candidate) {
                builder.Clear();
                if (write(builder, candidate).second == MESSAGE_SIZE) {
                    return candidate;
                }
            }
            throw std::logic_error("no payload makes the message the wanted size");
        }();
        return size;
    }

private:
    static constexpr std::array<uint8_t, MESSAGE_SIZE> PAYLOAD{};

    static std::pair<unsigned char*, unsigned int> write(flatbuffers::FlatBufferBuilder& builder, size_t size) {
        const auto data = builder.CreateVector(PAYLOAD.data(), size);
        flatice::VoiceMessageBuilder voice(builder);
        voice.add_data(data);
        const auto table = voice.Finish();
        return write_message(builder, flatice::GAME_MESSAGE_TYPE_VOICE_MESSAGE, table.Union());
    }
};

std::string padded_datagram() {
    flatbuffers::FlatBufferBuilder builder(1024);
    const auto [data, size] = PaddedEvent().serialise(builder);
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Records the arrival of every padded message routed to it.
class RecordingObserver : public NetworkMessageObserver {
public:
    std::unordered_set<flatice::GAME_MESSAGE_TYPE> get_observed_events() const override {
        return {flatice::GAME_MESSAGE_TYPE_VOICE_MESSAGE};
    }
    void unsafe_process_network_event(IncomingMessage&&) override { arrivals.record(); }
    Arrivals arrivals;
};

// Streams on both sides, descriptions swapped, both CONNECTED. `create`,
// `description` and `connect` act on one side; the counters report its events.
struct Side {
    std::function<bool(const ICEOptions&)> create;
    std::function<std::optional<std::string>(int64_t)> description;
    std::function<bool(int64_t, const char*)> connect;
    Counter& gathered;
    Counter& connected;
    int64_t player; // this side's own player id
    // The counts that mean this link has gathered and connected: this side's
    // links made before this one, plus one.
    uint64_t links = 1;
};

void link(Side first, Side second) {
    if (!first.create(ICEOptions{7, second.player, "", 0, {}, true}) ||
        !second.create(ICEOptions{7, first.player, "", 0, {}, false}) || !first.gathered.wait_for(first.links, 30s) ||
        !second.gathered.wait_for(second.links, 30s)) {
        throw std::runtime_error("gathering failed");
    }
    const auto first_description = first.description(second.player);
    const auto second_description = second.description(first.player);
    if (!first_description || !second_description || !first.connect(second.player, second_description->c_str()) ||
        !second.connect(first.player, first_description->c_str()) || !first.connected.wait_for(first.links, 30s) ||
        !second.connected.wait_for(second.links, 30s)) {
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
        if (!library) {
            throw std::runtime_error(error);
        }
        library->initialize();
        spdlog::set_level(spdlog::level::err); // the library's entry set up the logger again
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
                if (state == ICEConnectionState::CONNECTED) {
                    connected[i].add();
                }
            });
        }
        const auto side = [&](int i, int64_t player) {
            NetworkTraversalManager* traversal = traversals[i];
            return Side{[traversal](const ICEOptions& options) { return traversal->create_stream(options); },
                        [traversal](int64_t id) { return traversal->get_ice_sdp_string(id); },
                        [traversal](int64_t id, const char* sdp) { return traversal->connect_ice_player(id, sdp); },
                        gathered[i],
                        connected[i],
                        player,
                        1};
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
    RecordingObserver observer;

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

// Holds the threads that pass it while it is shut.
class Gate {
public:
    void pass() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return open; });
    }
    void set_open(bool value) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = value;
        }
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
};

// One side of a bare ICE link; its message callback passes `gate` first.
struct IcePeer {
    IcePeer()
        : gathering_complete([this](int64_t, int64_t, bool) { gathered.add(); }),
          state_changed([this](int64_t, int64_t, ICEConnectionState state) {
              if (state == ICEConnectionState::CONNECTED) {
                  connected.add();
              }
          }),
          message([this](int64_t, int64_t, const std::string_view&) {
              gate.pass();
              arrivals.record();
          }),
          manager(gathering_complete, state_changed, message, JuiceAgentSettings{{"127.0.0.1"}, false}) {}

    Side side(int64_t player, uint64_t links = 1) {
        return Side{[this](const ICEOptions& options) { return manager.create_stream(options); },
                    [this](int64_t id) { return manager.get_ice_sdp_string(id); },
                    [this](int64_t id, const char* sdp) { return manager.connect_ice_player(id, sdp); },
                    gathered,
                    connected,
                    player,
                    links};
    }
    void send(const std::string& bytes) {
        manager.broadcast({reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())});
    }

    Counter gathered, connected;
    Arrivals arrivals;
    Gate gate;
    ICEGatheringCompleteCallback gathering_complete;
    ICEStateChangedCallback state_changed;
    ICEMessageCallback message;
    JuiceManager manager;
};

struct IceLink {
    IceLink() { link(first.side(FIRST), second.side(SECOND)); }
    IcePeer first, second;
};

// One sender linked to two peers, every broadcast going to both; the
// arrivals are the second's.
struct IceTrio {
    IceTrio() {
        link(first.side(FIRST), second.side(SECOND));
        link(first.side(FIRST, 2), third.side(THIRD));
    }
    ~IceTrio() { resume(); }

    // Makes the third a peer that reads nothing: its message callback waits
    // until `resume`, after a stream that fills its socket's receive buffer.
    // Kept for one measurement only: a peer that answers nothing loses its
    // link after some seconds (consent checks).
    void stall() {
        third.gate.set_open(false);
        constexpr int FILLING = 3000;
        const uint64_t before = second.arrivals.count.get();
        for (int i = 0; i < FILLING; ++i) {
            first.send(datagram());
            std::this_thread::sleep_for(20us);
        }
        second.arrivals.count.wait_for(before + FILLING, 5s);
    }
    void resume() { third.gate.set_open(true); }

    static const std::string& datagram();

    IcePeer first, second, third;
};

// Every link is made once, when a benchmark first needs it, and kept for the
// whole run.
struct Links {
    std::unique_ptr<HandOffLink> hand_off;
    std::unique_ptr<UdpLink> udp;
#ifdef BRONDAVEL_BENCH_ENET
    std::unique_ptr<EnetLink> enet;
#endif
    std::unique_ptr<IceLink> ice;
    std::unique_ptr<IceTrio> ice_two_peers;
    std::unique_ptr<IceTrio> ice_stalled_peer;
    std::unique_ptr<Services> services;
};

Links& links() {
    static Links instance;
    return instance;
}

const std::string& datagram() {
    static const std::string bytes = padded_datagram();
    return bytes;
}

const std::string& IceTrio::datagram() { return ::datagram(); }

// One benchmarked path: how to send one message, where its arrivals are
// recorded, what the sending thread does between messages and after the
// measurement (either may be empty).
struct Path {
    std::function<void()> send_one;
    Arrivals* arrivals = nullptr;
    std::function<void()> between;
    std::function<void()> finish;
};

enum class PathKind {
    HAND_OFF,
    UDP,
    ENET_UNRELIABLE,
    ENET_UNSEQUENCED,
    ICE,
    ICE_TWO_PEERS,
    ICE_STALLED_PEER,
    COORDINATOR
};

#ifdef BRONDAVEL_BENCH_ENET
const std::array PATH_KINDS = {PathKind::HAND_OFF,         PathKind::UDP,        PathKind::ENET_UNRELIABLE,
                               PathKind::ENET_UNSEQUENCED, PathKind::ICE,        PathKind::ICE_TWO_PEERS,
                               PathKind::ICE_STALLED_PEER, PathKind::COORDINATOR};
#else
const std::array PATH_KINDS = {PathKind::HAND_OFF,         PathKind::UDP,        PathKind::ICE, PathKind::ICE_TWO_PEERS,
                               PathKind::ICE_STALLED_PEER, PathKind::COORDINATOR};
#endif

const char* path_name(PathKind kind) {
    switch (kind) {
    case PathKind::HAND_OFF:
        return "HandOff";
    case PathKind::UDP:
        return "Udp";
    case PathKind::ENET_UNRELIABLE:
        return "EnetUnreliable";
    case PathKind::ENET_UNSEQUENCED:
        return "EnetUnsequenced";
    case PathKind::ICE:
        return "Ice";
    case PathKind::ICE_TWO_PEERS:
        return "Ice2Peers";
    case PathKind::ICE_STALLED_PEER:
        return "Ice2PeersStalled";
    case PathKind::COORDINATOR:
        return "Coordinator";
    }
    return "";
}

Path make_path(PathKind kind) {
    Links& all = links();
    switch (kind) {
    case PathKind::HAND_OFF:
        if (!all.hand_off) {
            all.hand_off = std::make_unique<HandOffLink>();
        }
        return {[hand_off = all.hand_off.get()] { hand_off->send(); }, &all.hand_off->arrivals, {}, {}};
    case PathKind::UDP:
        if (!all.udp) {
            all.udp = std::make_unique<UdpLink>();
        }
        return {[udp = all.udp.get()] { udp->send(datagram()); }, &all.udp->arrivals, {}, {}};
#ifdef BRONDAVEL_BENCH_ENET
    case PathKind::ENET_UNRELIABLE:
    case PathKind::ENET_UNSEQUENCED: {
        if (!all.enet) {
            all.enet = std::make_unique<EnetLink>();
        }
        EnetLink* enet = all.enet.get();
        const bool unsequenced = kind == PathKind::ENET_UNSEQUENCED;
        return {[enet, unsequenced] { enet->send(datagram(), unsequenced); },
                &enet->arrivals,
                [enet] { enet->service_sender(); },
                {}};
    }
#else
    case PathKind::ENET_UNRELIABLE:
    case PathKind::ENET_UNSEQUENCED:
        break;
#endif
    case PathKind::ICE:
        if (!all.ice) {
            all.ice = std::make_unique<IceLink>();
        }
        return {[ice = all.ice.get()] { ice->first.send(datagram()); }, &all.ice->second.arrivals, {}, {}};
    case PathKind::ICE_TWO_PEERS:
    case PathKind::ICE_STALLED_PEER: {
        const bool stalled = kind == PathKind::ICE_STALLED_PEER;
        std::unique_ptr<IceTrio>& trio = stalled ? all.ice_stalled_peer : all.ice_two_peers;
        if (!trio) {
            trio = std::make_unique<IceTrio>();
        }
        if (stalled) {
            trio->stall();
        }
        return {[ice = trio.get()] { ice->first.send(datagram()); },
                &trio->second.arrivals,
                {},
                stalled ? std::function<void()>([ice = trio.get()] { ice->resume(); }) : nullptr};
    }
    case PathKind::COORDINATOR:
        if (!all.services) {
            all.services = std::make_unique<Services>();
        }
        return {[sender = all.services->sender] { sender->send_nat_message(std::make_unique<PaddedEvent>()); },
                &all.services->observer.arrivals,
                {},
                {}};
    }
    throw std::logic_error("unknown path");
}

// Every repetition's figures, by "<path>/<figure>", for the final table.
std::map<std::string, std::vector<double>>& results() {
    static std::map<std::string, std::vector<double>> instance;
    return instance;
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(share * static_cast<double>(values.size() - 1));
    return values[index];
}

// The coordinator's one-way time hop by hop, from the library's timestamps and
// the observer's arrival. Each row is the time between two stamps.
struct HopRow {
    const char* name;
    int from;      // a hop_trace::Hop, or -1: the send call
    int to;        // a hop_trace::Hop, or -1: the observer
    bool on_chain; // the rows on the chain add up to the one-way time
};

#ifdef BRONDAVEL_HOP_TRACE
using hop_trace::Hop;
const std::array<HopRow, 10> HOP_ROWS = {{
    {"send_nat_message: checks, queue push, post (caller)", Hop::SEND_CALLED, Hop::OUTGOING_QUEUED, false},
    {"outgoing queue and broadcast thread wake-up", Hop::SEND_CALLED, Hop::SEND_THREAD_WOKEN, true},
    {"serialise", Hop::SEND_THREAD_WOKEN, Hop::SERIALISED, true},
    {"ICE send, kernel, libnice to receive callback", Hop::SERIALISED, Hop::ICE_CALLBACK, true},
    {"receive callback: locks, lookup", Hop::ICE_CALLBACK, Hop::ICE_DELIVERED, true},
    {"ICE send to coordinator handler (all of the above)", Hop::SERIALISED, Hop::ICE_DELIVERED, false},
    {"incoming copy, queue and incoming thread wake-up", Hop::ICE_DELIVERED, Hop::RECV_THREAD_WOKEN, true},
    {"verification", Hop::RECV_THREAD_WOKEN, Hop::VERIFIED, true},
    {"routing", Hop::VERIFIED, Hop::ROUTED, true},
    {"observer call", Hop::ROUTED, -1, true},
}};

// [0]: back to back, [1]: isolated.
std::array<std::vector<double>, HOP_ROWS.size()>& hop_samples(bool isolated) {
    static std::array<std::array<std::vector<double>, HOP_ROWS.size()>, 2> instance;
    return instance[isolated ? 1 : 0];
}

void record_hops(int64_t arrival_ns, bool isolated) {
    for (size_t i = 0; i < HOP_ROWS.size(); ++i) {
        const HopRow& row = HOP_ROWS[i];
        const int64_t from = hop_trace::stamps[row.from].load();
        const int64_t to = row.to < 0 ? arrival_ns : hop_trace::stamps[row.to].load();
        // A stamp of the message before that came after its arrival was
        // recorded (the sending thread returning from the transport late)
        // is no sample.
        if (from != 0 && to != 0 && to >= from) {
            hop_samples(isolated)[i].push_back(static_cast<double>(to - from) / 1e3);
        }
    }
    for (auto& stamp : hop_trace::stamps) {
        stamp.store(0);
    }
}
#endif

// The threads of a message's way, by the part of the path each plays; for
// the paths that go through ICE agents (the receiving agent's thread is the
// one for the sender, player 1, in every linked pair of this program) and
// the coordinator's threads.
enum class ThreadRole { CALLER, BROADCAST, RECEIVING_AGENT, INCOMING, OTHER };
constexpr std::array<const char*, 5> THREAD_ROLES = {"caller", "broadcast", "agent", "incoming", "other"};

ThreadRole role_of(size_t slot) {
    if (allocation_count::thread_id(slot) == getpid()) {
        return ThreadRole::CALLER;
    }
    const std::string name = allocation_count::thread_name(slot);
    if (name == "coord-send") {
        return ThreadRole::BROADCAST;
    }
    if (name == "ice-" + std::to_string(FIRST)) {
        return ThreadRole::RECEIVING_AGENT;
    }
    if (name == "coord-recv") {
        return ThreadRole::INCOMING;
    }
    return ThreadRole::OTHER;
}

// Runs the path's `finish`, if any, however the measurement ends.
struct Finishing {
    const Path& path;
    ~Finishing() {
        if (path.finish) {
            path.finish();
        }
    }
};

void BM_Latency(benchmark::State& state, PathKind kind, bool isolated) {
    const Path path = make_path(kind);
    const Finishing finishing{path};
    std::vector<double> samples;
    samples.reserve(static_cast<size_t>(state.max_iterations));
    // Static: filled without allocating.
    static allocation_count::ThreadCounts threads_before;
    static allocation_count::ThreadCounts threads_after;
    allocation_count::thread_allocations(threads_before);
    const uint64_t allocations_before = allocation_count::heap_allocations();
    const uint64_t news_before = allocation_count::operator_new_calls();
    for (auto _ : state) {
        if (isolated) {
            state.PauseTiming();
            std::this_thread::sleep_for(ISOLATION);
            state.ResumeTiming();
        }
        const uint64_t before = path.arrivals->count.get();
        const int64_t sent = bench_now_ns();
        path.send_one();
        if (!path.arrivals->count.wait_for(before + 1, 1s)) {
            state.SkipWithError("message lost");
            return;
        }
        const int64_t arrived = path.arrivals->last_ns.load();
        samples.push_back(static_cast<double>(arrived - sent) / 1e3);
#ifdef BRONDAVEL_HOP_TRACE
        if (kind == PathKind::COORDINATOR) {
            record_hops(arrived, isolated);
        }
#endif
        if (path.between) {
            path.between();
        }
    }
    const auto messages = static_cast<double>(samples.size());
    const double allocations =
        static_cast<double>(allocation_count::heap_allocations() - allocations_before) / messages;
    const double news = static_cast<double>(allocation_count::operator_new_calls() - news_before) / messages;
    allocation_count::thread_allocations(threads_after);
    const double p50 = median(samples);
    const double p99 = percentile(samples, 0.99);
    state.counters["p50_us"] = p50;
    state.counters["p99_us"] = p99;
    state.counters["allocs_per_msg"] = allocations;
    state.counters["new_per_msg"] = news;
    const std::string name = std::string(path_name(kind)) + (isolated ? "/isolated" : "");
    results()[name + "/p50"].push_back(p50);
    results()[name + "/p99"].push_back(p99);
    results()[name + "/allocs"].push_back(allocations);
    results()[name + "/news"].push_back(news);
    std::array<double, THREAD_ROLES.size()> by_role{};
    for (size_t slot = 0; slot < allocation_count::THREAD_SLOTS; ++slot) {
        if (threads_after[slot] != threads_before[slot]) {
            by_role[static_cast<size_t>(role_of(slot))] +=
                static_cast<double>(threads_after[slot] - threads_before[slot]) / messages;
        }
    }
    for (size_t role = 0; role < THREAD_ROLES.size(); ++role) {
        results()[name + "/allocs/" + THREAD_ROLES[role]].push_back(by_role[role]);
    }
}

void BM_Rate(benchmark::State& state, PathKind kind) {
    const Path path = make_path(kind);
    const Finishing finishing{path};
    double rate = 0;
    for (auto _ : state) {
        rate = find_loss_free_rate(path.send_one, *path.arrivals, path.between);
    }
    state.counters["loss_free_rate"] = rate;
    results()[std::string(path_name(kind)) + "/rate"].push_back(rate);
}

double result(const std::string& key) { return median(results()[key]); }

std::pair<double, double> spread(const std::string& key) {
    const auto& values = results()[key];
    if (values.empty()) {
        return {0, 0};
    }
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    return {*lowest, *highest};
}

void print_table() {
    if (results().empty()) {
        return;
    }
    fmt::print("\nOne {}-byte game message per send; medians over the repetitions of each figure\n", datagram().size());
    fmt::print("{:<16} {:>7} {:>7} {:>9} {:>9} {:>15} {:>11} {:>9}\n", "path", "p50 us", "p99 us", "isol. p50",
               "isol. p99", "loss-free msg/s", "allocs/msg", "new/msg");
    for (const PathKind kind : PATH_KINDS) {
        const std::string name = path_name(kind);
        fmt::print("{:<16} {:>7.1f} {:>7.1f} {:>9.1f} {:>9.1f} {:>15.0f} {:>11.2f} {:>9.2f}\n", name,
                   result(name + "/p50"), result(name + "/p99"), result(name + "/isolated/p50"),
                   result(name + "/isolated/p99"), result(name + "/rate"), result(name + "/allocs"),
                   result(name + "/news"));
    }
    const auto ratio = [](double of, double to) { return to > 0 ? of / to : 0.0; };
    const double p50 = result("Coordinator/p50");
    const double rate = result("Coordinator/rate");
    const double enet_p50 = std::min(result("EnetUnreliable/p50"), result("EnetUnsequenced/p50"));
    const double enet_rate = std::max(result("EnetUnreliable/rate"), result("EnetUnsequenced/rate"));
    fmt::print("\nSpread over the repetitions (lowest - highest)\n");
    fmt::print("{:<16} {:>15} {:>15} {:>15} {:>19}\n", "path", "p50 us", "p99 us", "isol. p50 us", "loss-free msg/s");
    for (const PathKind kind : PATH_KINDS) {
        const std::string name = path_name(kind);
        fmt::print("{:<16}", name);
        for (const char* figure : {"/p50", "/p99", "/isolated/p50"}) {
            const auto [lowest, highest] = spread(name + figure);
            fmt::print(" {:>6.1f} - {:>6.1f}", lowest, highest);
        }
        const auto [lowest, highest] = spread(name + "/rate");
        fmt::print(" {:>8.0f} - {:>8.0f}\n", lowest, highest);
    }
    fmt::print("\nCoordinator against the others (heap allocations include the caller's event)\n");
    fmt::print("  p50 / ICE p50          {:6.2f}   (goal <= 1.3)\n", ratio(p50, result("Ice/p50")));
    fmt::print("  p50 / best ENet p50    {:6.2f}   (goal <= 2)\n", ratio(p50, enet_p50));
    fmt::print("  p50 / UDP p50          {:6.2f}\n", ratio(p50, result("Udp/p50")));
    fmt::print("  p99 / ICE p99          {:6.2f}   (goal <= 3)\n", ratio(result("Coordinator/p99"), result("Ice/p99")));
    fmt::print("  isolated p50 / ICE     {:6.2f}\n",
               ratio(result("Coordinator/isolated/p50"), result("Ice/isolated/p50")));
    fmt::print("  isolated p50 / ENet    {:6.2f}\n",
               ratio(result("Coordinator/isolated/p50"),
                     std::min(result("EnetUnreliable/isolated/p50"), result("EnetUnsequenced/isolated/p50"))));
    fmt::print("  isolated p99 / ICE     {:6.2f}\n",
               ratio(result("Coordinator/isolated/p99"), result("Ice/isolated/p99")));
    fmt::print("  rate / ICE rate        {:6.2f}   (goal >= 0.95)\n", ratio(rate, result("Ice/rate")));
    fmt::print("  rate / best ENet rate  {:6.2f}   (goal > 1)\n", ratio(rate, enet_rate));
    fmt::print("  rate / UDP rate        {:6.2f}\n", ratio(rate, result("Udp/rate")));
    fmt::print("\nA broadcast to two peers, measured at one, the other healthy or reading nothing (us)\n");
    for (const std::string figure : {"p50", "p99", "isolated/p50"}) {
        fmt::print("  {:<12} one peer {:6.1f}   two {:6.1f}   two, one stalled {:6.1f}\n", figure,
                   result("Ice/" + figure), result("Ice2Peers/" + figure), result("Ice2PeersStalled/" + figure));
    }
    fmt::print("  {:<12} one peer {:6.0f}   two {:6.0f}   two, one stalled {:6.0f}\n", "rate", result("Ice/rate"),
               result("Ice2Peers/rate"), result("Ice2PeersStalled/rate"));
    // The coordinator keeps two thread hand-offs on top of the link.
    fmt::print("\nFloor of the coordinator's design: the ICE link plus two thread hand-offs (us)\n");
    fmt::print("  {:<12} {:>8} {:>8} {:>12}\n", "", "floor", "actual", "actual/floor");
    for (const std::string figure : {"p50", "p99", "isolated/p50", "isolated/p99"}) {
        const double floor = result("Ice/" + figure) + 2 * result("HandOff/" + figure);
        const double actual = result("Coordinator/" + figure);
        fmt::print("  {:<12} {:>8.1f} {:>8.1f} {:>12.2f}\n", figure, floor, actual, ratio(actual, floor));
    }
    fmt::print("\nHeap allocations per message by thread, back to back (send path: caller and broadcast "
               "thread; receive path: receiving agent and incoming thread)\n");
    fmt::print("  {:<18}", "path");
    for (const char* role : THREAD_ROLES) {
        fmt::print(" {:>9}", role);
    }
    fmt::print(" {:>9} {:>9}\n", "send", "receive");
    for (const PathKind kind : {PathKind::ICE, PathKind::COORDINATOR}) {
        const std::string name = path_name(kind);
        fmt::print("  {:<18}", name);
        for (const char* role : THREAD_ROLES) {
            fmt::print(" {:>9.2f}", result(name + "/allocs/" + role));
        }
        fmt::print(" {:>9.2f} {:>9.2f}\n", result(name + "/allocs/caller") + result(name + "/allocs/broadcast"),
                   result(name + "/allocs/agent") + result(name + "/allocs/incoming"));
    }
#ifdef BRONDAVEL_HOP_TRACE
    for (const bool isolated : {false, true}) {
        fmt::print("\nCoordinator one-way time by hop, {} (us; rows marked * add up to the whole)\n",
                   isolated ? "isolated messages" : "back to back");
        fmt::print("  {:<52} {:>8} {:>8} {:>8}\n", "hop", "median", "mean", "p99");
        for (size_t i = 0; i < HOP_ROWS.size(); ++i) {
            const auto& samples = hop_samples(isolated)[i];
            if (samples.empty()) {
                continue;
            }
            double sum = 0;
            for (const double sample : samples) {
                sum += sample;
            }
            fmt::print("{} {:<52} {:>8.2f} {:>8.2f} {:>8.2f}\n", HOP_ROWS[i].on_chain ? '*' : ' ', HOP_ROWS[i].name,
                       median(samples), sum / static_cast<double>(samples.size()), percentile(samples, 0.99));
        }
    }
#else
    fmt::print("\nThe table by hop needs a build configured with -DBRONDAVEL_HOP_TRACE=ON.\n");
#endif
}

void register_benchmarks() {
    for (const PathKind kind : PATH_KINDS) {
        benchmark::RegisterBenchmark((std::string("Latency/") + path_name(kind)).c_str(), BM_Latency, kind, false)
            ->Iterations(LATENCY_MESSAGES)
            ->Repetitions(REPETITIONS)
            ->ReportAggregatesOnly(true)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("Isolated/") + path_name(kind)).c_str(), BM_Latency, kind, true)
            ->Iterations(ISOLATED_MESSAGES)
            ->Repetitions(REPETITIONS)
            ->ReportAggregatesOnly(true)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    }
    for (const PathKind kind : PATH_KINDS) {
        benchmark::RegisterBenchmark((std::string("Rate/") + path_name(kind)).c_str(), BM_Rate, kind)
            ->Iterations(1)
            ->Repetitions(REPETITIONS)
            ->ReportAggregatesOnly(true)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    register_benchmarks();
    benchmark::RunSpecifiedBenchmarks();
    print_table();
    Links& all = links();
    all.services.reset();
    all.ice_stalled_peer.reset();
    all.ice_two_peers.reset();
    all.ice.reset();
#ifdef BRONDAVEL_BENCH_ENET
    all.enet.reset();
#endif
    all.udp.reset();
    all.hand_off.reset();
    benchmark::Shutdown();
    return 0;
}
