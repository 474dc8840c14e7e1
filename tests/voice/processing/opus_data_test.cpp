#include "voice_chat/opus_data.hpp"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

static_assert(!std::is_copy_constructible_v<OpusData>);
static_assert(!std::is_copy_assignable_v<OpusData>);

TEST(OpusData, NewPacketHasFullBufferAndNoBytes) {
    OpusData packet;
    ASSERT_NE(packet.get_data(), nullptr);
    EXPECT_EQ(packet.get_size(), 0);
    // The whole buffer is writable.
    packet.get_data()[OpusData::MAX_PACKET_SIZE - 1] = 0xAB;
    EXPECT_EQ(OpusData::MAX_PACKET_SIZE, 3828);
}

TEST(OpusData, SetSizeReportsWhetherPacketHoldsBytes) {
    OpusData packet;
    EXPECT_FALSE(packet.set_size(0));
    EXPECT_EQ(packet.get_size(), 0);
    EXPECT_TRUE(packet.set_size(1));
    EXPECT_EQ(packet.get_size(), 1);
}

TEST(OpusData, MoveLeavesSourceEmptyAndOneOwner) {
    OpusData source;
    source.get_data()[0] = 42;
    source.set_size(7);
    const unsigned char* buffer = source.get_data();

    OpusData moved(std::move(source));
    EXPECT_EQ(source.get_data(), nullptr); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(source.get_size(), 0);
    EXPECT_EQ(moved.get_data(), buffer);
    EXPECT_EQ(moved.get_size(), 7);

    OpusData target;
    target = std::move(moved); // frees target's own buffer, takes moved's
    EXPECT_EQ(moved.get_data(), nullptr);
    EXPECT_EQ(moved.get_size(), 0);
    EXPECT_EQ(target.get_data(), buffer);
    EXPECT_EQ(target.get_data()[0], 42);
    EXPECT_EQ(target.get_size(), 7);
}

TEST(OpusData, SelfMoveChangesNothing) {
    OpusData packet;
    packet.set_size(5);
    const unsigned char* buffer = packet.get_data();
    OpusData& same = packet;
    packet = std::move(same);
    EXPECT_EQ(packet.get_data(), buffer);
    EXPECT_EQ(packet.get_size(), 5);
}
