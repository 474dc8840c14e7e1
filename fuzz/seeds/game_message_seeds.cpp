// Seeds of game_message_verify: one datagram of every game message, written
// by the game's own events as the coordinator sends them.

#include "seeds.hpp"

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

#include <algorithm>
#include <iterator>
#include <utility>

namespace fuzz_seeds {

namespace {

std::string serialised(game_events::GameEvent&& event) {
    flatbuffers::FlatBufferBuilder builder;
    const auto [bytes, size] = event.serialise(builder);
    return std::string(reinterpret_cast<const char*>(bytes), size);
}

game_events::EnemyLocation enemy(int64_t id, uint32_t type, bool alive, int64_t target, godot::Vector3 position) {
    game_events::EnemyLocation location(id);
    location.set_type(type).set_is_alive(alive).set_target_player_id(target).set_position(position);
    return location;
}

// A 20 ms frame as the voice encoder hands it over (the receiving road copies
// the bytes, it does not decode them).
OpusData voice_packet() {
    constexpr unsigned char frame[] = {0x78, 0x0B, 0xE4, 0xC1, 0x36, 0xEC, 0xC5, 0x80, 0x71, 0x4D, 0x9A, 0x2F,
                                       0x10, 0x5E, 0xA7, 0x03, 0x88, 0x62, 0xF1, 0x3C, 0x5B, 0x90, 0x0D, 0x47};
    OpusData packet;
    std::copy(std::begin(frame), std::end(frame), packet.get_data());
    packet.set_size(static_cast<int>(std::size(frame)));
    return packet;
}

std::string check_datagram(const std::string&, std::string_view bytes) {
    IncomingMessage message(2, 1, bytes);
    return message.deserialise() ? std::string() : "does not verify as a game message";
}

} // namespace

Target game_message_seeds() {
    using namespace game_events;
    Target target{"game_message_verify", {}, check_datagram};
    const auto add = [&target](std::string name, std::string bytes) {
        target.seeds.push_back({std::move(name), std::move(bytes)});
    };
    add("heartbeat.bin", serialised(HeartbeatEvent(2, 1'718'000'000'123)));
    add("voice_message.bin", serialised(VoiceMessageEvent(voice_packet())));
    {
        PlayerActionedEvent actioned;
        actioned.set_position(godot::Vector3(12.5f, 0.0f, -4.25f))
            .set_velocity(godot::Vector3(3.0f, 0.0f, 1.5f))
            .set_y_rotation(1.57f)
            .set_is_using_primary_skill(true);
        add("player_actioned.bin", serialised(std::move(actioned)));
    }
    {
        std::vector<EnemyLocation> locations;
        locations.push_back(enemy(101, 0, true, 2, godot::Vector3(20.0f, 0.0f, 8.0f)));
        locations.push_back(enemy(102, 1, true, 3, godot::Vector3(-6.5f, 0.0f, 14.0f)));
        locations.push_back(enemy(103, 2, false, 0, godot::Vector3(0.0f, 0.0f, -30.0f)));
        add("enemy_locations.bin", serialised(EnemyLocationsEvent(std::move(locations))));
    }
    add("enemy_locations_empty.bin", serialised(EnemyLocationsEvent({})));
    add("enemy_died.bin", serialised(EnemyDied(102)));
    add("falling_spear_spawned.bin", serialised(FallingSpearSpawned(7, 2, 101)));
    add("gold_spawned.bin", serialised(GoldSpawned(55, godot::Vector3(-6.5f, 0.5f, 14.0f))));
    add("gold_collected.bin", serialised(GoldCollected(55)));
    add("game_score_updated.bin", serialised(GameScoreUpdated(1250)));
    add("heartbeat_player_disconnected.bin", serialised(HeartbeatPlayerDisconnected(3)));
    return target;
}

} // namespace fuzz_seeds
