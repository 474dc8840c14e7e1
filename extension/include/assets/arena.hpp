#pragma once

#include <godot_cpp/variant/vector3.hpp>

#include <cmath>

// Where anything of a match can be: the limits against which positions and
// speeds read from peers are checked, and the floor below which falling
// things are gone.
//
// The island of the game scene is a 60 x 60 box whose top is at height 0, so
// it spans -30 to 30 across. Nothing keeps a character on it: at its top
// speed (5 units a second) for a whole match (120 s) a character walks at
// most 600 units, 630 from the centre; enemies spawn 12 units from a player
// and chase the players. HALF_WIDTH leaves room around that. Spears and gold
// are dropped from 20 above the ground, characters and enemies walk on it and
// the dead rise or sink a few units: CEILING leaves room above all of them.
// FALL_FLOOR lies well under the island (its bottom is at -1): whatever falls
// past the island's edge reaches it within about five seconds and is freed
// there, and no position below it is taken from a peer.
class Arena {
public:
    Arena() = delete;

    static constexpr float HALF_WIDTH = 1000.0f;
    static constexpr float CEILING = 100.0f;
    static constexpr float FALL_FLOOR = -100.0f;

    // Finite and inside the limits.
    static bool contains(const godot::Vector3& position) {
        return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z) &&
               std::abs(position.x) <= HALF_WIDTH && std::abs(position.z) <= HALF_WIDTH && position.y >= FALL_FLOOR &&
               position.y <= CEILING;
    }

    // Below the floor: a falling body there is gone for good.
    static bool fell_out(const godot::Vector3& position) { return position.y < FALL_FLOOR; }
};
