#pragma once

#include <cstdint>

// The enemy kind: the value of an enemy's "Type Id" property, the index of the
// enemy scenes and the type of an enemy in the location snapshots.
enum EnemyType : uint32_t {
    BALLOCTOPUS = 0,
    SHADOW_BAT = 1,
    TROLL = 2,
};
