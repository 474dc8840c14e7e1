#include "game_events/enemy_died.hpp"
#include "network/datagram_pool.hpp"
#include "network/incoming_message.hpp"
#include "wire_bytes.hpp"

#include <gtest/gtest.h>

#include <tbb/scalable_allocator.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using wire::Bytes;

namespace {

Bytes player_actioned_message() {
    using namespace wire;
    return struct_message(3, concat({vec3(1, 2, 3), vec3(4, 5, 6), f32(0.5f), Bytes{1, 1, 0, 0}}));
}

// The member's offset moved from 8 to 12, with four bytes inserted before
// the struct: it now starts at byte 28, 4- but not 8-aligned.
Bytes with_member_at_28(Bytes message) {
    message[16] = 12;
    message.insert(message.begin() + 24, 4, 0);
    return message;
}

Bytes with_u32_at(Bytes message, size_t offset, uint32_t value) {
    const Bytes word = wire::u32(value);
    std::copy(word.begin(), word.end(), message.begin() + static_cast<long>(offset));
    return message;
}

Bytes from_hex(std::string_view hex) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

// A 120-byte enemy-locations message whose two locations start at byte 44:
// the vector's length field is 4-aligned, its 8-byte-aligned elements are not.
Bytes enemy_locations_at_44() {
    return from_hex("0c00000008000a0009000400080000000c00000000040600080004000600000008000000020000000100000000000000"
                    "020000000100000003000000000000000000803f0000004000004040000000000400000000000000000000000000"
                    "000005000000000000000000803f000000400000404000000000");
}

Bytes truncated(Bytes message, size_t size) {
    message.resize(size);
    return message;
}

// Builds a root table by hand: the type (when given) first, then the member.
Bytes root_only(std::optional<uint8_t> type, bool with_heartbeat_member = false) {
    flatbuffers::FlatBufferBuilder builder;
    flatbuffers::Offset<void> member;
    if (with_heartbeat_member) {
        member = builder.CreateStruct(flatice::Heartbeat(1, 2)).Union();
    }
    flatice::GameMessageBuilder root(builder);
    if (type) {
        root.add_message_type(static_cast<flatice::GAME_MESSAGE_TYPE>(*type));
    }
    if (with_heartbeat_member) {
        root.add_message(member);
    }
    builder.Finish(root.Finish());
    return Bytes(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
}

Bytes table_without_vector(uint8_t type) {
    flatbuffers::FlatBufferBuilder builder;
    flatbuffers::Offset<void> member = type == flatice::GAME_MESSAGE_TYPE_VOICE_MESSAGE
                                           ? flatice::VoiceMessageBuilder(builder).Finish().Union()
                                           : flatice::EnemyLocationsBuilder(builder).Finish().Union();
    flatice::GameMessageBuilder root(builder);
    root.add_message_type(static_cast<flatice::GAME_MESSAGE_TYPE>(type));
    root.add_message(member);
    builder.Finish(root.Finish());
    return Bytes(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
}

struct VerifyCase {
    std::string name;
    Bytes bytes;
    bool accepted;
    uint8_t type_read = 0; // for accepted buffers: the type the root reads
};

std::vector<VerifyCase> verify_cases() {
    using namespace wire;
    const Bytes enemy_died = struct_message(5, i64(7));
    const Bytes heartbeat = struct_message(1, concat({i64(1), i64(2)}));
    const Bytes one_enemy = table_message(4, 1, enemy_location(1, 0, true, 2, vec3(0, 0, 0)));
    const Bytes voice = table_message(2, 3, {1, 2, 3, 0});
    return {
        {"EnemyDied", enemy_died, true, 5},
        {"Empty", {}, false},
        {"FourBytes", truncated(enemy_died, 4), false},
        {"ElevenBytes", truncated(enemy_died, 11), false},
        {"StructCutShort", truncated(enemy_died, 31), false},
        {"RootOffsetOutside", with_u32_at(enemy_died, 0, 200), false},
        {"RootTableMisaligned", with_u32_at(enemy_died, 0, 14), false},
        {"MemberOffsetOutside", with_u32_at(enemy_died, 16, 100), false},
        {"StructTypeWithoutMember", root_only(flatice::GAME_MESSAGE_TYPE_PLAYER_ACTIONED), false},
        {"HeartbeatNot8Aligned", with_member_at_28(heartbeat), false},
        {"PlayerActioned4Aligned", with_member_at_28(player_actioned_message()), true, 3},
        {"OneEnemy", one_enemy, true, 4},
        {"EnemyLocationsNot8Aligned", enemy_locations_at_44(), false},
        {"EnemyCountBeyondBuffer", with_u32_at(one_enemy, 36, 2), false},
        {"EnemyCountOverflowing", with_u32_at(one_enemy, 36, 2147483647u / 40), false},
        {"VoiceCountBeyondBuffer", with_u32_at(voice, 36, 5), false},
        {"VoiceCountOverflowing", with_u32_at(voice, 36, 2147483647u), false},
        {"UnknownTypeWithoutMember", root_only(11), true, 11},
        {"Type255WithoutMember", root_only(255), true, 255},
        {"NoTypeField", root_only(std::nullopt), true, 0},
        {"NoTypeFieldWithMember", root_only(std::nullopt, true), true, 0},
        {"VoiceWithoutMember", root_only(flatice::GAME_MESSAGE_TYPE_VOICE_MESSAGE), true, 2},
        {"EnemiesWithoutMember", root_only(flatice::GAME_MESSAGE_TYPE_ENEMY_LOCATIONS), true, 4},
        {"VoiceWithoutVector", table_without_vector(flatice::GAME_MESSAGE_TYPE_VOICE_MESSAGE), true, 2},
        {"EnemiesWithoutVector", table_without_vector(flatice::GAME_MESSAGE_TYPE_ENEMY_LOCATIONS), true, 4},
    };
}

IncomingMessage verified(const Bytes& bytes, int64_t player_id = 5) {
    IncomingMessage message(player_id, 9, wire::view(bytes));
    EXPECT_TRUE(message.deserialise());
    return message;
}

int64_t enemy_died_id(const IncomingMessage& message) {
    return message.get_message()->message_as_ENEMY_DIED()->enemy_id();
}

} // namespace

TEST(GameMessageVerification, RefusesMalformedAndAcceptsWhatReadersIgnore) {
    for (const VerifyCase& verify_case : verify_cases()) {
        SCOPED_TRACE(verify_case.name);
        IncomingMessage message(1, 2, wire::view(verify_case.bytes));
        EXPECT_EQ(message.get_message(), nullptr);
        ASSERT_EQ(message.deserialise(), verify_case.accepted);
        if (verify_case.accepted) {
            ASSERT_NE(message.get_message(), nullptr);
            EXPECT_EQ(message.get_message()->message_type(), verify_case.type_read);
        } else {
            EXPECT_EQ(message.get_message(), nullptr);
        }
    }
}

TEST(GameMessageVerification, ReadsWhatAnEventWrote) {
    flatbuffers::FlatBufferBuilder builder;
    game_events::EnemyDied event(-31);
    const auto [bytes, size] = event.serialise(builder);
    IncomingMessage message(3, 4, std::string_view(reinterpret_cast<const char*>(bytes), size));
    ASSERT_TRUE(message.deserialise());
    EXPECT_EQ(enemy_died_id(message), -31);
    EXPECT_EQ(message.get_message()->message_as_HEARTBEAT(), nullptr);

    const Bytes actioned = with_member_at_28(player_actioned_message());
    IncomingMessage moved = verified(actioned);
    const flatice::PlayerActioned* member = moved.get_message()->message_as_PLAYER_ACTIONED();
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->velocity().y(), 5.0f);
    EXPECT_TRUE(member->is_using_secondary_skill());
}

TEST(IncomingMessage, EmptyViewHoldsNothing) {
    IncomingMessage message(4, 5, std::string_view());
    EXPECT_EQ(message.get_player_id(), 4);
    EXPECT_FALSE(message.deserialise());
    EXPECT_EQ(message.get_message(), nullptr);
}

TEST(IncomingMessage, DeserialiseAgainKeepsTheSameRoot) {
    IncomingMessage message = verified(wire::struct_message(5, wire::i64(7)));
    const flatice::GameMessage* root = message.get_message();
    EXPECT_TRUE(message.deserialise());
    EXPECT_EQ(message.get_message(), root);
}

TEST(IncomingMessage, CopyOfVerifiedMessageReadsItsOwnBytes) {
    auto source = std::make_unique<IncomingMessage>(verified(wire::struct_message(5, wire::i64(7)), 11));
    IncomingMessage constructed(*source);
    IncomingMessage assigned = verified(wire::struct_message(5, wire::i64(99)));
    assigned = *source;
    const flatice::GameMessage* source_root = source->get_message();
    source.reset(); // a root left pointing into the source would now be a use after free

    for (const IncomingMessage* copy : {&constructed, &assigned}) {
        ASSERT_NE(copy->get_message(), nullptr);
        EXPECT_NE(copy->get_message(), source_root);
        EXPECT_EQ(copy->get_player_id(), 11);
        EXPECT_EQ(enemy_died_id(*copy), 7);
    }
    EXPECT_NE(constructed.get_message(), assigned.get_message());
}

TEST(IncomingMessage, CopyOfUnverifiedMessageHasNoRootButEqualBytes) {
    const Bytes bytes = wire::struct_message(5, wire::i64(7));
    IncomingMessage source(1, 2, wire::view(bytes));
    IncomingMessage copy(source);
    EXPECT_EQ(copy.get_message(), nullptr);
    ASSERT_TRUE(copy.deserialise());
    EXPECT_EQ(enemy_died_id(copy), 7);

    IncomingMessage empty(0, 0, std::string_view());
    IncomingMessage empty_copy(empty);
    EXPECT_FALSE(empty_copy.deserialise());
}

TEST(IncomingMessage, MoveLeavesAnEmptySource) {
    IncomingMessage source = verified(wire::struct_message(5, wire::i64(7)), 12);
    const flatice::GameMessage* root = source.get_message();

    IncomingMessage constructed(std::move(source));
    EXPECT_EQ(constructed.get_message(), root);
    EXPECT_EQ(constructed.get_player_id(), 12);
    EXPECT_EQ(enemy_died_id(constructed), 7);
    EXPECT_EQ(source.get_player_id(), 0);
    EXPECT_EQ(source.get_message(), nullptr);
    EXPECT_FALSE(source.deserialise()); // no bytes left behind

    // Assigning over a message that holds bytes releases them.
    IncomingMessage assigned = verified(wire::struct_message(5, wire::i64(1)));
    assigned = std::move(constructed);
    EXPECT_EQ(assigned.get_message(), root);
    EXPECT_EQ(enemy_died_id(assigned), 7);
    EXPECT_EQ(constructed.get_message(), nullptr);
    EXPECT_EQ(constructed.get_player_id(), 0);
}

TEST(IncomingMessage, SelfAssignmentChangesNothing) {
    IncomingMessage message = verified(wire::struct_message(5, wire::i64(7)), 13);
    const flatice::GameMessage* root = message.get_message();
    IncomingMessage& alias = message;

    message = alias;
    EXPECT_EQ(message.get_message(), root);
    EXPECT_EQ(enemy_died_id(message), 7);

    message = std::move(alias);
    EXPECT_EQ(message.get_message(), root);
    EXPECT_EQ(message.get_player_id(), 13);
    EXPECT_EQ(enemy_died_id(message), 7);
}

// Voice messages of sizes around the pooled block size: datagrams that fit a
// block and larger ones (their own allocation) keep their bytes through
// copies, moves and the release of their sources.
TEST(IncomingMessage, EverySizeKeepsItsBytesThroughCopiesAndMoves) {
    for (const size_t payload : {size_t{0}, size_t{100}, size_t{2000}, size_t{2020}, size_t{2030}, size_t{2048},
                                 size_t{5000}, size_t{65000}}) {
        SCOPED_TRACE(payload);
        flatbuffers::FlatBufferBuilder builder;
        std::vector<uint8_t> data(payload);
        for (size_t i = 0; i < payload; ++i) {
            data[i] = static_cast<uint8_t>(i * 7);
        }
        const auto voice = flatice::CreateVoiceMessage(builder, builder.CreateVector(data));
        builder.Finish(flatice::CreateGameMessage(builder, flatice::GAME_MESSAGE_TYPE_VOICE_MESSAGE, voice.Union()));
        const std::string_view bytes(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize());

        auto source = std::make_unique<IncomingMessage>(3, 4, bytes);
        IncomingMessage copy(*source);
        IncomingMessage moved(std::move(*source));
        source.reset();
        for (IncomingMessage* message : {&copy, &moved}) {
            ASSERT_TRUE(message->deserialise());
            const auto* read = message->get_message()->message_as_VOICE_MESSAGE()->data();
            ASSERT_EQ(read->size(), payload);
            EXPECT_TRUE(std::equal(read->begin(), read->end(), data.begin()));
        }
    }
}

// A small datagram waits in memory of about its own size, not in a block of
// the largest size (each of a flood of 40-byte messages held 2 KiB): the pool
// hands out the smallest of its block sizes that holds the datagram, and the
// allocation behind it is no larger.
TEST(DatagramPool, ADatagramTakesTheSmallestBlockThatHoldsIt) {
    const struct {
        size_t datagram;
        size_t block;
    } cases[] = {{1, 64}, {40, 64}, {64, 64}, {65, 128}, {300, 512}, {1024, 1024}, {1500, 2048}, {2048, 2048}};
    DatagramPool pool;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.datagram);
        EXPECT_EQ(DatagramPool::block_size_for(c.datagram), c.block);
        unsigned char* block = pool.take(c.datagram);
        std::memset(block, 0x5a, c.block);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // (The sanitizer presets route the scalable allocator through malloc.)
        EXPECT_GE(scalable_msize(block), c.block);
        EXPECT_LT(scalable_msize(block), 2 * c.block);
#endif
        pool.give_back(block, c.datagram);
        // Given back, it is the next block of its size.
        EXPECT_EQ(pool.take(c.datagram), block);
        pool.give_back(block, c.datagram);
    }
}
