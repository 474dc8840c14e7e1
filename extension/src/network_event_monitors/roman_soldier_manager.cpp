#include "network_event_monitors/roman_soldier_manager.hpp"

#include "assets/characters/roman_soldier.hpp"
#include "network/incoming_message.hpp"
#include "util/random_util.hpp"
#include "util/thread_util.hpp"

#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/resource_loader.hpp>

#include <spdlog/spdlog.h>

#include <limits>

using namespace godot;

namespace {
constexpr const char* ROMAN_SOLDIER_SCENE = "res://assets/characters/roman/roman_soldier.tscn";
} // namespace

RomanSoldierManager::RomanSoldierManager() {
    Ref<Resource> loaded =
        ResourceLoader::get_singleton()->load(ROMAN_SOLDIER_SCENE, String(), ResourceLoader::CACHE_MODE_REUSE);
    roman_soldier_scene = loaded;
}

RomanSoldierManager::~RomanSoldierManager() {
    // The characters outlive the roster in the tree; they must not report back to it.
    std::lock_guard<std::mutex> guard(lock);
    for (auto& [player_id, character] : roman_soldiers) {
        character->set_roster(nullptr);
    }
    roman_soldiers.clear();
}

std::unordered_set<flatice::GAME_MESSAGE_TYPE> RomanSoldierManager::get_observed_events() const {
    return {flatice::GAME_MESSAGE_TYPE_PLAYER_ACTIONED};
}

void RomanSoldierManager::unsafe_process_network_event(IncomingMessage&& message) {
    std::lock_guard<std::mutex> guard(lock);
    const auto found = roman_soldiers.find(message.get_player_id());
    if (found == roman_soldiers.end()) {
        if (!unknown_sender_logged) {
            unknown_sender_logged = true;
            SPDLOG_WARN("Dropped a message of player {}, who has no character", message.get_player_id());
        }
        return;
    }
    found->second->unsafe_process_network_event(std::move(message));
}

RomanSoldier* RomanSoldierManager::create_roman_soldier(int64_t player_id, bool is_local) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (roman_soldier_scene.is_null()) {
        SPDLOG_ERROR("The character scene {} is not loaded", ROMAN_SOLDIER_SCENE);
        return nullptr;
    }
    auto* character = Object::cast_to<RomanSoldier>(roman_soldier_scene->instantiate());
    if (character == nullptr) {
        SPDLOG_ERROR("The character scene {} does not hold a RomanSoldier", ROMAN_SOLDIER_SCENE);
        return nullptr;
    }
    character->set_player_id(player_id)->set_is_local_authority(is_local);
    {
        std::lock_guard<std::mutex> guard(lock);
        if (roman_soldiers.emplace(player_id, character).second) {
            character->set_roster(this);
        }
    }
    if (is_local) {
        local_player = character;
    }
    return character;
}

bool RomanSoldierManager::remove_player(int64_t player_id) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    RomanSoldier* character = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = roman_soldiers.find(player_id);
        if (found == roman_soldiers.end()) {
            return false;
        }
        character = found->second;
        roman_soldiers.erase(found);
    }
    if (character == local_player) {
        local_player = nullptr;
    }
    character->set_roster(nullptr);
    character->queue_free();
    return true;
}

void RomanSoldierManager::character_left(int64_t player_id, const RomanSoldier* character) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (character == local_player) {
        local_player = nullptr;
    }
    std::lock_guard<std::mutex> guard(lock);
    const auto found = roman_soldiers.find(player_id);
    if (found != roman_soldiers.end() && found->second == character) {
        roman_soldiers.erase(found);
    }
}

std::optional<Node3D*> RomanSoldierManager::get_player_from_id(int64_t player_id) const {
    BRONDAVEL_MAIN_THREAD_ONLY();
    const auto found = roman_soldiers.find(player_id);
    if (found == roman_soldiers.end()) {
        return std::nullopt;
    }
    return found->second;
}

int64_t RomanSoldierManager::get_local_player_id() const {
    BRONDAVEL_MAIN_THREAD_ONLY();
    return local_player != nullptr ? local_player->get_player_id() : 0;
}

RomanSoldier* RomanSoldierManager::get_random_player() const {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (roman_soldiers.empty()) {
        return nullptr;
    }
    const unsigned int index =
        RandomUtil::get_instance()->randui_range(0, static_cast<unsigned int>(roman_soldiers.size() - 1));
    auto it = roman_soldiers.begin();
    std::advance(it, index);
    return it->second;
}

std::optional<Node3D*> RomanSoldierManager::get_player_closest_to_point(const Vector3& point) const {
    BRONDAVEL_MAIN_THREAD_ONLY();
    std::optional<Node3D*> closest;
    float best = std::numeric_limits<float>::max();
    for (const auto& [player_id, character] : roman_soldiers) {
        const float distance = static_cast<float>(point.distance_to(character->get_global_position()));
        if (!closest.has_value() || distance < best) {
            closest = character;
            best = distance;
        }
    }
    return closest;
}

RomanSoldierManager* RomanSoldierManager::set_game_message_bus(GameMessageBus* bus) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    game_message_bus = bus;
    return this;
}
