#pragma once

#include <headless/screenshot.hpp>

// What the host's pictures mark on the map of the match, by the game's
// classes as its scenes name them: the players' characters (their meta entry
// "player_id" picks the colour, their name label names them), the enemies by
// their "Type Id" (balloctopus, shadow bat, troll), the gold they drop and the
// falling spears.
inline headless::WorldLegend game_world_legend() {
    headless::WorldLegend legend;
    legend.character_class = "RomanSoldier";
    legend.player_id_meta = "player_id";
    legend.enemy_class = "Enemy";
    legend.enemy_kind_property = "Type Id";
    legend.pickup_class = "Gold";
    legend.projectile_class = "FallingSpear";
    return legend;
}
