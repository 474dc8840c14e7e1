#include "peer_players.hpp"

#include "assets/characters/roman_soldier.hpp"
#include "autoload/game_session_data.hpp"
#include "autoload/game_sync_coordinator.hpp"
#include "network_event_monitors/roman_soldier_manager.hpp"

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/input_map.hpp>
#include <godot_cpp/classes/node3d.hpp>

#include <headless/runtime.hpp>

#include <cstdio>

namespace {

std::string vector_text(const godot::Vector3& p_value) {
    char text[96];
    std::snprintf(text, sizeof(text), "%.4f,%.4f,%.4f", p_value.x, p_value.y, p_value.z);
    return text;
}

godot::Vector3 spawn_point(int64_t p_player_id) { return godot::Vector3(3.0f * static_cast<float>(p_player_id), 0, 0); }

} // namespace

PeerPlayers::PeerPlayers(godot::Node* p_parent, GameSessionData* p_session, GameSyncCoordinator* p_coordinator,
                         Report p_report)
    : parent(p_parent), session(p_session), coordinator(p_coordinator), report(std::move(p_report)) {}

PeerPlayers::~PeerPlayers() { stop(); }

std::optional<bool> PeerPlayers::handle(const std::string& p_command, std::istringstream& p_in) {
    if (p_command == "players") {
        return roster == nullptr && spawn();
    }
    if (p_command == "press" || p_command == "release") {
        std::string action;
        if (!(p_in >> action) ||
            !godot::InputMap::get_singleton()->has_action(godot::StringName(godot::String::utf8(action.c_str())))) {
            return false;
        }
        if (p_command == "press") {
            headless::press_action(action);
        } else {
            headless::release_action(action);
        }
        return true;
    }
    return std::nullopt;
}

bool PeerPlayers::spawn() {
    roster = std::make_unique<RomanSoldierManager>();
    coordinator->register_observer(*roster);
    players = memnew(godot::Node3D);
    players->set_name("Players");
    parent->add_child(players);
    const int64_t local_id = session->get_local_player_id();
    for (const auto& [player_id, player] : session->get_players()) {
        RomanSoldier* character = roster->create_roman_soldier(player_id, player_id == local_id);
        if (character == nullptr) {
            return false;
        }
        character->set_player_name("player" + std::to_string(player_id));
        character->set_position(spawn_point(player_id));
        character->set_remote_position(spawn_point(player_id));
        players->add_child(character);
        if (player_id == local_id) {
            character->set_camera_current(true);
        }
    }
    return true;
}

void PeerPlayers::after_frame() {
    if (roster == nullptr) {
        return;
    }
    const auto frame = godot::Engine::get_singleton()->get_physics_frames();
    for (const auto& [player_id, player] : session->get_players()) {
        const auto found = roster->get_player_from_id(player_id);
        auto* character = found ? godot::Object::cast_to<RomanSoldier>(*found) : nullptr;
        if (character == nullptr) {
            continue;
        }
        const std::string state = "pos=" + vector_text(character->get_position()) +
                                  " vel=" + vector_text(character->get_velocity()) +
                                  " target=" + vector_text(character->get_remote_position());
        std::string& last = last_states[player_id];
        if (state != last) {
            last = state;
            report("player " + std::to_string(player_id) + " " + state + " frame=" + std::to_string(frame));
        }
    }
}

void PeerPlayers::stop() {
    if (roster != nullptr) {
        coordinator->unregister_observer(*roster);
    }
    if (players != nullptr) {
        godot::memdelete(players);
        players = nullptr;
    }
    roster.reset();
}
