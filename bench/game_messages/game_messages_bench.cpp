// Cost of one game message on each side of the wire, per message kind:
//   Serialise/<kind>: the sending thread's work: clear the reused builder and
//                     write the event into it.
//   Receive/<kind>:   the receiving road: copy the datagram into an
//                     IncomingMessage, verify it and read its member in place.
//   HandOver:         moving a verified message through a receivable node's
//                     queue to the main thread's slot.
// Counter "allocs" is allocations per message: operator new plus the scalable
// allocator (counted on the way through to the real one).
//
//   build/default/bench/game_messages/game_messages_bench

#include "game_events/enemy_died.hpp"
#include "game_events/enemy_locations_event.hpp"
#include "game_events/falling_spear_spawned.hpp"
#include "game_events/game_score_updated.hpp"
#include "game_events/gold_collected.hpp"
#include "game_events/gold_spawned.hpp"
#include "game_events/heartbeat_event.hpp"
#include "game_events/heartbeat_player_disconnected.hpp"
#include "game_events/player_actioned_event.hpp"
#include "game_events/voice_message_event.hpp"
#include "network/incoming_message.hpp"
#include "network/network_receivable_node.hpp"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<uint64_t> allocations{0};

} // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* pointer = std::malloc(size == 0 ? 1 : size)) {
        return pointer;
    }
    throw std::bad_alloc();
}

void operator delete(void* pointer) noexcept { std::free(pointer); }

void operator delete(void* pointer, std::size_t) noexcept { std::free(pointer); }

// Counts, then forwards to oneTBB's scalable allocator.
extern "C" void* scalable_malloc(size_t size) {
    using Malloc = void* (*)(size_t);
    static const auto real = reinterpret_cast<Malloc>(dlsym(RTLD_NEXT, "scalable_malloc"));
    allocations.fetch_add(1, std::memory_order_relaxed);
    return real(size);
}

namespace {

using EventFactory = std::function<std::unique_ptr<game_events::GameEvent>()>;

std::unique_ptr<game_events::GameEvent> voice_event(int bytes) {
    OpusData packet;
    for (int i = 0; i < bytes; ++i) {
        packet.get_data()[i] = static_cast<unsigned char>(i * 7);
    }
    packet.set_size(bytes);
    return std::make_unique<game_events::VoiceMessageEvent>(std::move(packet));
}

std::unique_ptr<game_events::GameEvent> enemy_snapshot(int enemies) {
    std::vector<game_events::EnemyLocation> locations;
    for (int i = 0; i < enemies; ++i) {
        locations.push_back(game_events::EnemyLocation(i + 1)
                                .set_type(static_cast<uint32_t>(i % 3))
                                .set_is_alive(true)
                                .set_target_player_id(1000 + i % 4)
                                .set_position({static_cast<float>(i), 0.0f, -static_cast<float>(i)}));
    }
    return std::make_unique<game_events::EnemyLocationsEvent>(std::move(locations));
}

const std::vector<std::pair<std::string, EventFactory>>& kinds() {
    using namespace game_events;
    static const std::vector<std::pair<std::string, EventFactory>> all = {
        {"Heartbeat", [] { return std::make_unique<HeartbeatEvent>(1001, 1700000000000); }},
        {"Voice/0B", [] { return voice_event(0); }},
        {"Voice/3B", [] { return voice_event(3); }},
        {"Voice/120B", [] { return voice_event(120); }},
        {"PlayerActioned",
         [] {
             auto event = std::make_unique<PlayerActionedEvent>();
             event->set_position({1, 2, 3}).set_velocity({4, 5, 6}).set_y_rotation(0.5f).set_is_using_primary_skill(
                 true);
             return event;
         }},
        {"EnemyLocations/0", [] { return enemy_snapshot(0); }},
        {"EnemyLocations/1", [] { return enemy_snapshot(1); }},
        {"EnemyLocations/32", [] { return enemy_snapshot(32); }},
        {"EnemyDied", [] { return std::make_unique<EnemyDied>(7); }},
        {"FallingSpearSpawned", [] { return std::make_unique<FallingSpearSpawned>(1, 1001, 7); }},
        {"GoldSpawned", [] { return std::make_unique<GoldSpawned>(7, godot::Vector3(1, 0, 2)); }},
        {"GoldCollected", [] { return std::make_unique<GoldCollected>(7); }},
        {"GameScoreUpdated", [] { return std::make_unique<GameScoreUpdated>(120); }},
        {"HeartbeatPlayerDisconnected", [] { return std::make_unique<HeartbeatPlayerDisconnected>(1002); }},
    };
    return all;
}

void report(benchmark::State& state, uint64_t allocations_before, size_t message_size) {
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations.load() - allocations_before),
                                                  benchmark::Counter::kAvgIterations);
    state.counters["bytes"] = static_cast<double>(message_size);
}

void serialise(benchmark::State& state, const EventFactory& make) {
    const std::unique_ptr<game_events::GameEvent> event = make();
    flatbuffers::FlatBufferBuilder builder(1024);
    unsigned int size = event->serialise(builder).second; // grows the builder once, as in steady traffic
    const uint64_t before = allocations.load();
    for (auto _ : state) {
        builder.Clear();
        const auto message = event->serialise(builder);
        benchmark::DoNotOptimize(message.first);
        size = message.second;
    }
    report(state, before, size);
}

// Reads the member in place, as the observers do.
int64_t read(const flatice::GameMessage* message) {
    switch (message->message_type()) {
    case flatice::GAME_MESSAGE_TYPE_HEARTBEAT:
        return message->message_as_HEARTBEAT()->timestamp();
    case flatice::GAME_MESSAGE_TYPE_VOICE_MESSAGE:
        return message->message_as_VOICE_MESSAGE()->data()->size();
    case flatice::GAME_MESSAGE_TYPE_PLAYER_ACTIONED:
        return static_cast<int64_t>(message->message_as_PLAYER_ACTIONED()->position().x());
    case flatice::GAME_MESSAGE_TYPE_ENEMY_LOCATIONS: {
        int64_t sum = 0;
        for (const flatice::EnemyLocation* location : *message->message_as_ENEMY_LOCATIONS()->locations()) {
            sum += location->enemy_id() + static_cast<int64_t>(location->position().z());
        }
        return sum;
    }
    case flatice::GAME_MESSAGE_TYPE_ENEMY_DIED:
        return message->message_as_ENEMY_DIED()->enemy_id();
    case flatice::GAME_MESSAGE_TYPE_FALLING_SPEAR_SPAWNED:
        return message->message_as_FALLING_SPEAR_SPAWNED()->target_enemy_id();
    case flatice::GAME_MESSAGE_TYPE_GOLD_SPAWNED:
        return static_cast<int64_t>(message->message_as_GOLD_SPAWNED()->position().y());
    case flatice::GAME_MESSAGE_TYPE_GOLD_COLLECTED:
        return message->message_as_GOLD_COLLECTED()->gold_id();
    case flatice::GAME_MESSAGE_TYPE_GAME_SCORE_UPDATED:
        return message->message_as_GAME_SCORE_UPDATED()->score();
    case flatice::GAME_MESSAGE_TYPE_HEARTBEAT_PLAYER_DISCONNECTED:
        return message->message_as_HEARTBEAT_PLAYER_DISCONNECTED()->player_id();
    default:
        return 0;
    }
}

std::string datagram_of(const EventFactory& make) {
    flatbuffers::FlatBufferBuilder builder(1024);
    const auto [bytes, size] = make()->serialise(builder);
    return std::string(reinterpret_cast<const char*>(bytes), size);
}

void receive(benchmark::State& state, const EventFactory& make) {
    const std::string datagram = datagram_of(make);
    const std::string_view view(datagram);
    const uint64_t before = allocations.load();
    for (auto _ : state) {
        IncomingMessage message(1001, 1, view);
        if (!message.deserialise()) {
            state.SkipWithError("message failed verification");
            break;
        }
        benchmark::DoNotOptimize(read(message.get_message()));
    }
    report(state, before, datagram.size());
}

class DrainedNode : public NetworkReceivableNode {
public:
    void process_network_events(double) override {}
};

void BM_HandOver(benchmark::State& state) {
    DrainedNode node;
    const std::string datagram = datagram_of(kinds()[4].second);
    IncomingMessage message(1001, 1, datagram);
    message.deserialise();
    const uint64_t before = allocations.load();
    for (auto _ : state) {
        node.queue_networking_event(std::move(message));
        node.pop_network_event();
        // Take it back out of the slot for the next turn: one more move.
        message = std::move(const_cast<IncomingMessage&>(node.get_next_network_event()));
    }
    report(state, before, datagram.size());
}
BENCHMARK(BM_HandOver);

const bool registered = [] {
    for (const auto& [name, make] : kinds()) {
        benchmark::RegisterBenchmark(("Serialise/" + name).c_str(), serialise, make);
        benchmark::RegisterBenchmark(("Receive/" + name).c_str(), receive, make);
    }
    return true;
}();

} // namespace
