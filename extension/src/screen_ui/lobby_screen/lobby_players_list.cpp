/*
 * Keeps the lobby's LobbyPlayer rows inside a PlayersContainer child and places each row by hand
 * at a vertical offset of slot times SLOT_HEIGHT. Rows are looked up by node name, which
 * set_player_id sets to the decimal player id, so a row is findable only after that call, as
 * get_or_create_lobby_player and set_offline make. The list re-emits every row signal unchanged as
 * its own signal, offers bulk operations for ownership, locking and readiness, and keeps positions
 * packed when rows are removed or sorted. The minimum height follows the row count only when
 * update_players_container_height runs; clear_players and set_offline call it themselves.
 */
#include "screen_ui/lobby_screen/lobby_players_list.hpp"

#include "screen_ui/lobby_screen/lobby_player.hpp"
#include "util/gd_bind.hpp"
#include "util/gd_colours.hpp"
#include "util/gd_util.hpp"

#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <vector>

using namespace godot;

namespace {
// Rows are named by their decimal id, so 42 looks up the child "42".
NodePath id_path(int64_t player_id) { return NodePath(String::num_int64(player_id)); }
} // namespace

LobbyPlayersList::LobbyPlayersList() {
    // Loaded once per list, synchronously and with cache reuse; add_lobby_player refuses to run if
    // this load failed.
    lobby_player_scene =
        ResourceLoader::get_singleton()->load(LOBBY_PLAYER_SCENE, "", ResourceLoader::CACHE_MODE_REUSE);
}

LobbyPlayersList::~LobbyPlayersList() { lobby_player_scene.unref(); }

void LobbyPlayersList::_bind_methods() {
    GDBind::method<&LobbyPlayersList::kick_button_pressed>("player_id");
    GDBind::method<&LobbyPlayersList::ready_button_pressed>("player_id");
    GDBind::method<&LobbyPlayersList::owner_button_pressed>("player_id");
    GDBind::method<&LobbyPlayersList::on_request_change_character>("player_id", "character_id");
    GDBind::method<&LobbyPlayersList::on_player_microphone_volume_changed>("player_id", "mic_volume");
    const StringName cls = get_class_static();
    ClassDB::add_signal(cls, MethodInfo("kick_button_pressed", PropertyInfo(Variant::INT, "player_id")));
    ClassDB::add_signal(cls, MethodInfo("ready_button_pressed", PropertyInfo(Variant::INT, "player_id")));
    ClassDB::add_signal(cls, MethodInfo("owner_button_pressed", PropertyInfo(Variant::INT, "player_id")));
    ClassDB::add_signal(cls, MethodInfo("character_changed", PropertyInfo(Variant::INT, "player_id"),
                                        PropertyInfo(Variant::INT, "character_id")));
    ClassDB::add_signal(cls, MethodInfo("mic_volume_changed", PropertyInfo(Variant::INT, "player_id"),
                                        PropertyInfo(Variant::FLOAT, "mic_volume")));
}

// Stays null when the container is missing; every method then returns early or reports no players.
void LobbyPlayersList::_ready() { players_container = get_node<Control>("PlayersContainer"); }

LobbyPlayer* LobbyPlayersList::add_lobby_player() {
    if (players_container == nullptr || lobby_player_scene.is_null()) {
        SPDLOG_ERROR("Cannot add a lobby player: no players container or no row scene at {}", LOBBY_PLAYER_SCENE);
        return nullptr;
    }
    Node* node = lobby_player_scene->instantiate(PackedScene::GEN_EDIT_STATE_DISABLED);
    auto* row = Object::cast_to<LobbyPlayer>(node);
    if (row == nullptr) {
        SPDLOG_ERROR("The row scene {} does not make a LobbyPlayer", LOBBY_PLAYER_SCENE);
        // The instantiated node is not yet in the tree and nothing else holds it, so it is freed
        // here.
        if (node != nullptr) {
            memdelete(node);
        }
        return nullptr;
    }
    // Every row signal is wired to a forwarding method before the row enters the tree.
    GDUtil::connect(row, "kick_button_pressed", GDBind::callable<&LobbyPlayersList::kick_button_pressed>(this), 0);
    GDUtil::connect(row, "ready_button_pressed", GDBind::callable<&LobbyPlayersList::ready_button_pressed>(this), 0);
    GDUtil::connect(row, "owner_button_pressed", GDBind::callable<&LobbyPlayersList::owner_button_pressed>(this), 0);
    GDUtil::connect(row, "mic_volume_changed",
                    GDBind::callable<&LobbyPlayersList::on_player_microphone_volume_changed>(this), 0);
    GDUtil::connect(row, "character_changed", GDBind::callable<&LobbyPlayersList::on_request_change_character>(this),
                    0);
    // The slot is the child count before adding, so the first row sits at y 0, the second at
    // SLOT_HEIGHT and so on.
    const int32_t slot = players_container->get_child_count();
    // When the container is in the tree, adding the row runs its _ready, which is what lets the
    // setters callers chain afterwards find their labels.
    players_container->add_child(row);
    row->set_position(Vector2(0.0f, static_cast<float>(slot) * SLOT_HEIGHT));
    ++player_count;
    return row;
}

LobbyPlayer* LobbyPlayersList::get_or_create_lobby_player(int64_t player_id) {
    // An existing row with that id is returned first, so repeated calls never add a second row for
    // one player.
    if (const std::optional<LobbyPlayer*> row = get_lobby_player(player_id)) {
        return *row;
    }
    LobbyPlayer* row = add_lobby_player();
    if (row != nullptr) {
        // Naming the row by id is what makes it findable on the next lookup; a failed add returns
        // null.
        row->set_player_id(player_id);
    }
    return row;
}

std::optional<LobbyPlayer*> LobbyPlayersList::get_lobby_player(int64_t player_id) const {
    if (players_container == nullptr) {
        return std::nullopt;
    }
    Node* node = players_container->get_node_or_null(id_path(player_id));
    if (node == nullptr) {
        return std::nullopt;
    }
    auto* row = Object::cast_to<LobbyPlayer>(node);
    // A child with the id's name that is not a LobbyPlayer is logged and treated as absent.
    if (row == nullptr) {
        SPDLOG_ERROR("Failed to cast the player id {} to LobbyPlayer", player_id);
        return std::nullopt;
    }
    return row;
}

bool LobbyPlayersList::has_lobby_player(int64_t player_id) const {
    return players_container != nullptr && players_container->has_node(id_path(player_id));
}

LobbyPlayer* LobbyPlayersList::get_first_lobby_player() const {
    if (players_container == nullptr || players_container->get_child_count() == 0) {
        return nullptr;
    }
    // The first child in tree order, or null when that child is not a LobbyPlayer.
    return Object::cast_to<LobbyPlayer>(players_container->get_child(0));
}

std::unordered_set<int64_t> LobbyPlayersList::get_current_players() const {
    std::unordered_set<int64_t> ids;
    for_each_player([&ids](LobbyPlayer* row) { ids.insert(row->get_player_id()); });
    return ids;
}

void LobbyPlayersList::for_each_player(const std::function<void(LobbyPlayer*)>& action) const {
    if (players_container == nullptr) {
        return;
    }
    for (int32_t i = 0; i < players_container->get_child_count(); ++i) {
        // Children that are not LobbyPlayer rows are skipped.
        if (auto* row = Object::cast_to<LobbyPlayer>(players_container->get_child(i))) {
            action(row);
        }
    }
}

bool LobbyPlayersList::is_everyone_ready() const {
    // An empty list counts as not ready, and so does any child that is not a LobbyPlayer.
    if (players_container == nullptr || players_container->get_child_count() == 0) {
        return false;
    }
    for (int32_t i = 0; i < players_container->get_child_count(); ++i) {
        auto* row = Object::cast_to<LobbyPlayer>(players_container->get_child(i));
        if (row == nullptr || !row->is_ready()) {
            return false;
        }
    }
    return true;
}

bool LobbyPlayersList::make_lobby_owner(int64_t player_id) {
    bool already_owner = false;
    // Sets the badge on the matching row and clears it on every other row.
    for_each_player([&](LobbyPlayer* row) {
        if (row->get_player_id() == player_id) {
            already_owner = row->is_lobby_owner();
            row->set_is_lobby_owner(true);
        } else {
            row->set_is_lobby_owner(false);
        }
    });
    // True when ownership moved; making the current owner owner again returns false. When no row
    // has this id it also returns true, after every badge has been cleared.
    return !already_owner;
}

LobbyPlayersList* LobbyPlayersList::enable_ownership(int64_t owner_id) {
    for_each_player([owner_id](LobbyPlayer* row) {
        // The owner's own row has make-owner and kick disabled; every other row has both enabled.
        const bool other = row->get_player_id() != owner_id;
        row->enable_make_owner_button(other)->enable_kick_button(other);
    });
    return this;
}

LobbyPlayersList* LobbyPlayersList::disable_ownership() {
    for_each_player([](LobbyPlayer* row) { row->enable_make_owner_button(false)->enable_kick_button(false); });
    return this;
}

LobbyPlayersList* LobbyPlayersList::lock_ui(bool lock) {
    for_each_player([lock](LobbyPlayer* row) {
        // Locking disables all three buttons on each row; unlocking enables all three, the owner's
        // own row included.
        row->enable_kick_button(!lock)->enable_ready_button(!lock)->enable_make_owner_button(!lock);
    });
    return this;
}

LobbyPlayersList* LobbyPlayersList::remove_lobby_player(int64_t player_id) {
    if (players_container == nullptr) {
        return this;
    }
    LobbyPlayer* found = nullptr;
    // Rows after the removed one move up one slot, so removing the row at y SLOT_HEIGHT moves the
    // row at 2*SLOT_HEIGHT to SLOT_HEIGHT; only the first row with the id is removed.
    for (int32_t i = 0; i < players_container->get_child_count(); ++i) {
        auto* row = Object::cast_to<LobbyPlayer>(players_container->get_child(i));
        if (row == nullptr) {
            continue;
        }
        if (found == nullptr) {
            if (row->get_player_id() == player_id) {
                found = row;
            }
        } else {
            const Vector2 at = row->get_position();
            row->set_position(Vector2(at.x, at.y - SLOT_HEIGHT));
        }
    }
    if (found != nullptr) {
        // Detaching before queue_free makes the lookup by id fail at once, not only when the node
        // is freed at the end of the frame.
        players_container->remove_child(found);
        found->queue_free();
        --player_count;
    }
    return this;
}

LobbyPlayersList* LobbyPlayersList::remove_lobby_players(const std::unordered_set<int64_t>& player_ids) {
    for (const int64_t id : player_ids) {
        remove_lobby_player(id);
    }
    return this;
}

LobbyPlayersList* LobbyPlayersList::clear_players() {
    if (players_container != nullptr) {
        // Each child is detached before queue_free so the child count drops right away and the
        // loop ends; freeing alone would leave the count unchanged until the frame ends.
        while (players_container->get_child_count() > 0) {
            Node* child = players_container->get_child(0);
            players_container->remove_child(child);
            child->queue_free();
        }
    }
    player_count = 0;
    return update_players_container_height();
}

LobbyPlayersList* LobbyPlayersList::update_players_container_height() {
    const int32_t rows = players_container != nullptr ? players_container->get_child_count() : 0;
    // Rows times SLOT_HEIGHT minus one trailing SLOT_GAP, so three rows give 3*SLOT_HEIGHT -
    // SLOT_GAP and no rows give 0. Every child is counted, not only LobbyPlayers.
    const float height = rows > 0 ? static_cast<float>(rows) * SLOT_HEIGHT - SLOT_GAP : 0.0f;
    set_custom_minimum_size(Vector2(get_custom_minimum_size().x, height));
    return this;
}

LobbyPlayersList* LobbyPlayersList::sort() {
    if (players_container == nullptr) {
        return this;
    }
    std::vector<LobbyPlayer*> rows;
    // The y positions are kept in the current child order and handed out again in that order, so
    // the sorted rows reuse the same slots.
    std::vector<float> slots;
    const int32_t count = players_container->get_child_count();
    for (int32_t i = 0; i < count; ++i) {
        if (auto* row = Object::cast_to<LobbyPlayer>(players_container->get_child(i))) {
            rows.push_back(row);
            slots.push_back(row->get_position().y);
        }
    }
    // For example, ids 5, 2 and owner 9 at y 0, SLOT_HEIGHT and 2*SLOT_HEIGHT become 9, 2, 5 at
    // those same three positions.
    std::sort(rows.begin(), rows.end(), [](const LobbyPlayer* a, const LobbyPlayer* b) { return *a < *b; });
    for (LobbyPlayer* row : rows) {
        // Rows are detached and re-added in sorted order because add_child appends, which rebuilds
        // the child order that get_first_lobby_player and for_each_player follow; children that
        // are not rows stay where they were, ahead of the re-added rows.
        players_container->remove_child(row);
    }
    for (size_t k = 0; k < rows.size(); ++k) {
        players_container->add_child(rows[k]);
        rows[k]->set_position(Vector2(0.0f, slots[k]));
    }
    return this;
}

// While loading, the list is shown empty.
LobbyPlayersList* LobbyPlayersList::set_loading() { return clear_players(); }

LobbyPlayersList* LobbyPlayersList::set_offline(const String& user_name, int32_t level) {
    clear_players();
    if (LobbyPlayer* row = add_lobby_player()) {
        // Offline there is one local row with id 0, so it is named "0"; it is already the owner
        // and has only the ready button enabled.
        row->set_player_id(0)
            ->set_local_authority(true)
            ->set_player_name(user_name)
            ->set_player_level(level)
            ->enable_kick_button(false)
            ->enable_ready_button(true)
            ->enable_make_owner_button(false)
            ->set_is_lobby_owner(true)
            ->set_status_text("Not ready")
            ->set_status_text_colour(GDColours::RED)
            ->update_microphone_ui();
    }
    return update_players_container_height();
}

void LobbyPlayersList::kick_button_pressed(int64_t player_id) {
    GDUtil::emit_signal(this, "kick_button_pressed", player_id);
}

void LobbyPlayersList::ready_button_pressed(int64_t player_id) {
    GDUtil::emit_signal(this, "ready_button_pressed", player_id);
}

void LobbyPlayersList::owner_button_pressed(int64_t player_id) {
    GDUtil::emit_signal(this, "owner_button_pressed", player_id);
}

void LobbyPlayersList::on_request_change_character(int64_t player_id, int32_t character_id) {
    GDUtil::emit_signal(this, "character_changed", player_id, static_cast<int64_t>(character_id));
}

void LobbyPlayersList::on_player_microphone_volume_changed(int64_t player_id, float volume) {
    GDUtil::emit_signal(this, "mic_volume_changed", player_id, volume);
}
