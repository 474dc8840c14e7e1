#include "game_events/enemy_died.hpp"
#include "game_events/enemy_locations_event.hpp"
#include "game_events/falling_spear_spawned.hpp"
#include "game_events/game_message_type_name.hpp"
#include "game_events/game_score_updated.hpp"
#include "game_events/gold_collected.hpp"
#include "game_events/gold_spawned.hpp"
#include "game_events/heartbeat_event.hpp"
#include "game_events/heartbeat_player_disconnected.hpp"
#include "game_events/player_actioned_event.hpp"
#include "game_events/voice_message_event.hpp"
#include "wire_bytes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

using game_events::GameEvent;
using wire::Bytes;

namespace {

OpusData packet_of(const Bytes& bytes) {
    OpusData packet;
    std::copy(bytes.begin(), bytes.end(), packet.get_data());
    packet.set_size(static_cast<int>(bytes.size()));
    return packet;
}

struct WireCase {
    std::string name;
    std::function<std::unique_ptr<GameEvent>()> make;
    Bytes expected;
};

std::vector<WireCase> wire_cases() {
    using namespace wire;
    using namespace game_events;
    return {
        {"Heartbeat", [] { return std::make_unique<HeartbeatEvent>(-2, 1700000000123); },
         struct_message(1, concat({i64(-2), i64(1700000000123)}))},
        {"VoiceEmpty", [] { return std::make_unique<VoiceMessageEvent>(packet_of({})); }, table_message(2, 0, {})},
        {"VoiceThreeBytes", [] { return std::make_unique<VoiceMessageEvent>(packet_of({0xAA, 0xBB, 0xCC})); },
         table_message(2, 3, {0xAA, 0xBB, 0xCC, 0})},
        {"PlayerActioned",
         [] {
             auto event = std::make_unique<PlayerActionedEvent>();
             event->set_position({1.5f, -2.0f, 3.25f})
                 .set_velocity({-4.0f, 0.5f, 6.0f})
                 .set_y_rotation(0.75f)
                 .set_is_using_primary_skill(true)
                 .set_is_using_secondary_skill(false);
             return event;
         },
         struct_message(3, concat({vec3(1.5f, -2.0f, 3.25f), vec3(-4.0f, 0.5f, 6.0f), f32(0.75f), Bytes{1, 0, 0, 0}}))},
        {"PlayerActionedDefaults", [] { return std::make_unique<PlayerActionedEvent>(); },
         struct_message(3, zeros(32))},
        {"EnemyLocationsEmpty", [] { return std::make_unique<EnemyLocationsEvent>(std::vector<EnemyLocation>{}); },
         table_message(4, 0, {})},
        {"EnemyLocationsOne",
         [] {
             std::vector<EnemyLocation> locations;
             locations.push_back(
                 EnemyLocation(-9).set_type(2).set_is_alive(true).set_target_player_id(77).set_position({7, 8, 9}));
             return std::make_unique<EnemyLocationsEvent>(std::move(locations));
         },
         table_message(4, 1, enemy_location(-9, 2, true, 77, vec3(7, 8, 9)))},
        {"EnemyLocationsIdOnly",
         [] { return std::make_unique<EnemyLocationsEvent>(std::vector<EnemyLocation>{EnemyLocation(5)}); },
         table_message(4, 1, enemy_location(5, 0, false, 0, vec3(0, 0, 0)))},
        {"EnemyDied", [] { return std::make_unique<EnemyDied>(7); },
         Bytes{12, 0, 0, 0, 8, 0, 12, 0, 11, 0, 4, 0, 8, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 5, 7, 0, 0, 0, 0, 0, 0, 0}},
        {"FallingSpearSpawned", [] { return std::make_unique<FallingSpearSpawned>(1, -3, 0x0102030405060708); },
         struct_message(6, concat({i64(1), i64(-3), i64(0x0102030405060708)}))},
        {"GoldSpawned", [] { return std::make_unique<GoldSpawned>(42, godot::Vector3(-1.0f, 2.5f, 100.0f)); },
         struct_message(7, concat({i64(42), vec3(-1.0f, 2.5f, 100.0f), zeros(4)}))},
        {"GoldCollected", [] { return std::make_unique<GoldCollected>(INT64_MIN); }, struct_message(8, i64(INT64_MIN))},
        {"GameScoreUpdated", [] { return std::make_unique<GameScoreUpdated>(-123456); },
         struct_message(9, i32(-123456))},
        {"HeartbeatPlayerDisconnected", [] { return std::make_unique<HeartbeatPlayerDisconnected>(INT64_MAX); },
         struct_message(10, i64(INT64_MAX))},
    };
}

} // namespace

// Every kind, written into one reused builder cleared before each event, as
// the coordinator's sending thread does.
TEST(GameEventWire, EveryKindWritesTheExactLayout) {
    flatbuffers::FlatBufferBuilder builder(1024);
    for (const WireCase& wire_case : wire_cases()) {
        SCOPED_TRACE(wire_case.name);
        builder.Clear();
        auto event = wire_case.make();
        const auto [bytes, size] = event->serialise(builder);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(Bytes(bytes, bytes + size), wire_case.expected);
        EXPECT_EQ(bytes, builder.GetBufferPointer());
    }
}

TEST(GameEventWire, NoEventWritesNothing) {
    flatbuffers::FlatBufferBuilder builder(1024);
    game_events::NoEvent event;
    const auto [bytes, size] = event.serialise(builder);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(builder.GetSize(), 0u);
}

TEST(GameEventWire, EventsTakeTheirPayloadOver) {
    OpusData packet = packet_of({1, 2, 3});
    game_events::VoiceMessageEvent voice(std::move(packet));
    EXPECT_EQ(packet.get_data(), nullptr);
    EXPECT_EQ(packet.get_size(), 0);

    std::vector<game_events::EnemyLocation> locations{game_events::EnemyLocation(1), game_events::EnemyLocation(2)};
    game_events::EnemyLocationsEvent snapshot(std::move(locations));
    EXPECT_TRUE(locations.empty());
}

// A packet that was moved away, or a failed encode (negative count), is sent
// as an empty packet rather than read out of bounds.
TEST(GameEventWire, VoicePacketWithoutValidBytesIsSentEmpty) {
    flatbuffers::FlatBufferBuilder builder(1024);
    OpusData failed;
    failed.set_size(-3);
    OpusData moved = packet_of({1, 2, 3});
    OpusData taker(std::move(moved));
    for (OpusData* packet : {&failed, &moved}) {
        builder.Clear();
        game_events::VoiceMessageEvent event(std::move(*packet));
        const auto [bytes, size] = event.serialise(builder);
        EXPECT_EQ(Bytes(bytes, bytes + size), wire::table_message(2, 0, {}));
    }
}

// The count the encoder reported is never trusted beyond the packet's
// 3828-byte buffer: a larger count sends the whole buffer and no more.
TEST(GameEventWire, VoicePacketIsCappedAtItsBuffer) {
    struct Case {
        int count;
        uint32_t sent;
    };
    static_assert(OpusData::MAX_PACKET_SIZE == 3828);
    for (const Case& c : {Case{3827, 3827}, Case{3828, 3828}, Case{3829, 3828}, Case{1 << 30, 3828}}) {
        OpusData packet;
        for (int i = 0; i < OpusData::MAX_PACKET_SIZE; ++i) {
            packet.get_data()[i] = static_cast<unsigned char>(i % 251);
        }
        packet.set_size(c.count);
        game_events::VoiceMessageEvent event(std::move(packet));
        flatbuffers::FlatBufferBuilder builder(1024);
        const auto [bytes, size] = event.serialise(builder);

        flatbuffers::Verifier verifier(bytes, size);
        ASSERT_TRUE(flatice::VerifyGameMessageBuffer(verifier)) << c.count;
        const flatice::VoiceMessage* voice = flatice::GetGameMessage(bytes)->message_as_VOICE_MESSAGE();
        ASSERT_NE(voice, nullptr) << c.count;
        ASSERT_NE(voice->data(), nullptr) << c.count;
        ASSERT_EQ(voice->data()->size(), c.sent) << c.count;
        for (uint32_t i = 0; i < c.sent; ++i) {
            ASSERT_EQ(voice->data()->Get(i), i % 251) << c.count << " byte " << i;
        }
    }
}

TEST(GameEventWire, VectorConvertersKeepEachAxis) {
    const godot::Vector3 vector3(1.0f, -2.5f, 3.75f);
    const flatice::Vector3 wire3 = GameEvent::serialise_vector3(vector3);
    EXPECT_EQ(wire3.x(), 1.0f);
    EXPECT_EQ(wire3.y(), -2.5f);
    EXPECT_EQ(wire3.z(), 3.75f);
    EXPECT_EQ(GameEvent::deserialise_vector3(wire3), vector3);

    const godot::Vector2 vector2(-8.0f, 0.125f);
    const flatice::Vector2 wire2 = GameEvent::serialise_vector2(vector2);
    EXPECT_EQ(wire2.x(), -8.0f);
    EXPECT_EQ(wire2.y(), 0.125f);
    EXPECT_EQ(GameEvent::deserialise_vector2(wire2), vector2);
}

TEST(GameMessageTypeName, PrefixedEnumeratorNamesAndEmptyOutsideTheEnum) {
    using game_events::game_message_type_name;
    EXPECT_EQ(game_message_type_name(flatice::GAME_MESSAGE_TYPE_NONE), "GAME_MESSAGE_TYPE_NONE");
    EXPECT_EQ(game_message_type_name(flatice::GAME_MESSAGE_TYPE_ENEMY_LOCATIONS), "GAME_MESSAGE_TYPE_ENEMY_LOCATIONS");
    EXPECT_EQ(game_message_type_name(flatice::GAME_MESSAGE_TYPE_HEARTBEAT_PLAYER_DISCONNECTED),
              "GAME_MESSAGE_TYPE_HEARTBEAT_PLAYER_DISCONNECTED");
    EXPECT_EQ(game_message_type_name(static_cast<flatice::GAME_MESSAGE_TYPE>(11)), "");
    EXPECT_EQ(game_message_type_name(static_cast<flatice::GAME_MESSAGE_TYPE>(255)), "");
}
