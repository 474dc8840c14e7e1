// Feeds datagrams to the receiving road: copy into an IncomingMessage, verify,
// and read every field of whatever member the verified root holds, then copy
// and move the message and read again. Any read outside the datagram's copy
// is an ASan report.
//
// Each input is used twice: as a raw datagram, and as an edit of one of the
// well-formed messages below (the first byte picks it, the second cuts bytes
// off its end, the rest is XORed over it), which reaches deep into the
// verifier far sooner than raw bytes do.

#include "network/incoming_message.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

volatile uint64_t sink;

// Field values are folded into a sum as unsigned bits: signed sums could
// overflow and float-to-integer casts of arbitrary values are undefined, and
// the harness must have no undefined behaviour of its own.
template <typename T>
void add(uint64_t& sum, T value) {
    if constexpr (std::is_floating_point_v<T>) {
        sum += std::bit_cast<uint32_t>(value);
    } else {
        sum += static_cast<uint64_t>(value);
    }
}

void read_vector3(const flatice::Vector3& v, uint64_t& sum) {
    add(sum, v.x());
    add(sum, v.y());
    add(sum, v.z());
}

uint64_t read_member(const flatice::GameMessage* message) {
    uint64_t sum = message->message_type();
    if (const auto* m = message->message_as_HEARTBEAT()) {
        add(sum, m->player_id());
        add(sum, m->timestamp());
    } else if (const auto* m = message->message_as_VOICE_MESSAGE()) {
        if (const auto* data = m->data()) {
            for (uint8_t byte : *data) {
                sum += byte;
            }
        }
    } else if (const auto* m = message->message_as_PLAYER_ACTIONED()) {
        read_vector3(m->position(), sum);
        read_vector3(m->velocity(), sum);
        add(sum, m->y_rotation());
        sum += static_cast<uint64_t>(m->is_using_primary_skill()) + m->is_using_secondary_skill();
    } else if (const auto* m = message->message_as_ENEMY_LOCATIONS()) {
        if (const auto* locations = m->locations()) {
            for (const flatice::EnemyLocation* location : *locations) {
                add(sum, location->enemy_id());
                sum += location->type();
                sum += location->is_alive();
                add(sum, location->target_player_id());
                read_vector3(location->position(), sum);
            }
        }
    } else if (const auto* m = message->message_as_ENEMY_DIED()) {
        add(sum, m->enemy_id());
    } else if (const auto* m = message->message_as_FALLING_SPEAR_SPAWNED()) {
        add(sum, m->spear_id());
        add(sum, m->player_id());
        add(sum, m->target_enemy_id());
    } else if (const auto* m = message->message_as_GOLD_SPAWNED()) {
        add(sum, m->gold_id());
        read_vector3(m->position(), sum);
    } else if (const auto* m = message->message_as_GOLD_COLLECTED()) {
        add(sum, m->gold_id());
    } else if (const auto* m = message->message_as_GAME_SCORE_UPDATED()) {
        add(sum, m->score());
    } else if (const auto* m = message->message_as_HEARTBEAT_PLAYER_DISCONNECTED()) {
        add(sum, m->player_id());
    }
    return sum;
}

void receive(const uint8_t* bytes, size_t size) {
    IncomingMessage message(7, 8, std::string_view(reinterpret_cast<const char*>(bytes), size));
    if (!message.deserialise()) {
        if (message.get_message() != nullptr) {
            __builtin_trap();
        }
        return;
    }
    const uint64_t read = read_member(message.get_message());
    IncomingMessage copy(message);
    IncomingMessage moved(std::move(message));
    if (copy.get_message() == nullptr || moved.get_message() == nullptr || message.get_message() != nullptr ||
        read_member(copy.get_message()) != read || read_member(moved.get_message()) != read) {
        __builtin_trap();
    }
    sink = sink + read;
}

template <class Member>
Bytes finish(flatbuffers::FlatBufferBuilder& builder, flatice::GAME_MESSAGE_TYPE type,
             flatbuffers::Offset<Member> member) {
    flatice::GameMessageBuilder root(builder);
    root.add_message_type(type);
    root.add_message(member.Union());
    builder.Finish(root.Finish());
    return Bytes(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
}

std::vector<Bytes> well_formed_messages() {
    using namespace flatice;
    std::vector<Bytes> messages;
    const Vector3 position(1, 2, 3);
    auto add = [&messages](auto write) {
        flatbuffers::FlatBufferBuilder builder;
        messages.push_back(write(builder));
    };
    add([](auto& b) { return finish(b, GAME_MESSAGE_TYPE_HEARTBEAT, b.CreateStruct(Heartbeat(1, 2))); });
    add([](auto& b) {
        const uint8_t packet[] = {1, 2, 3};
        const auto data = b.CreateVector(packet, 3);
        return finish(b, GAME_MESSAGE_TYPE_VOICE_MESSAGE, CreateVoiceMessage(b, data));
    });
    add([&](auto& b) {
        return finish(b, GAME_MESSAGE_TYPE_PLAYER_ACTIONED,
                      b.CreateStruct(PlayerActioned(position, position, 1, true, false)));
    });
    add([&](auto& b) {
        const EnemyLocation records[] = {EnemyLocation(1, 2, true, 3, position),
                                         EnemyLocation(4, 0, false, 5, position)};
        const auto locations = b.CreateVectorOfStructs(records, 2);
        return finish(b, GAME_MESSAGE_TYPE_ENEMY_LOCATIONS, CreateEnemyLocations(b, locations));
    });
    add([](auto& b) { return finish(b, GAME_MESSAGE_TYPE_ENEMY_DIED, b.CreateStruct(EnemyDied(7))); });
    add([](auto& b) {
        return finish(b, GAME_MESSAGE_TYPE_FALLING_SPEAR_SPAWNED, b.CreateStruct(FallingSpearSpawned(1, 2, 3)));
    });
    add([&](auto& b) { return finish(b, GAME_MESSAGE_TYPE_GOLD_SPAWNED, b.CreateStruct(GoldSpawned(9, position))); });
    add([](auto& b) { return finish(b, GAME_MESSAGE_TYPE_GOLD_COLLECTED, b.CreateStruct(GoldCollected(9))); });
    add([](auto& b) { return finish(b, GAME_MESSAGE_TYPE_GAME_SCORE_UPDATED, b.CreateStruct(GameScoreUpdated(5))); });
    add([](auto& b) {
        return finish(b, GAME_MESSAGE_TYPE_HEARTBEAT_PLAYER_DISCONNECTED,
                      b.CreateStruct(HeartbeatPlayerDisconnected(3)));
    });
    return messages;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    receive(data, size);

    static const std::vector<Bytes> messages = well_formed_messages();
    if (size < 2) {
        return 0;
    }
    Bytes edited = messages[data[0] % messages.size()];
    edited.resize(edited.size() - data[1] % (edited.size() + 1));
    for (size_t i = 2; i < size && !edited.empty(); ++i) {
        edited[(i - 2) % edited.size()] ^= data[i];
    }
    receive(edited.data(), edited.size());
    return 0;
}
