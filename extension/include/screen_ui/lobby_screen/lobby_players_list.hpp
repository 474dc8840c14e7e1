#pragma once

#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/ref.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>

namespace godot {
class String;
} // namespace godot
class LobbyPlayer;

// The lobby's list of player rows: one LobbyPlayer per player under the child
// "PlayersContainer", each named by its player id, placed in fixed slots 167
// apart. It creates rows from the row scene, finds them by id, sorts them with
// the owner first, and relays every row's signals under its own. The rows hold
// the players' data. Main thread only.
class LobbyPlayersList : public godot::Control {
    GDCLASS(LobbyPlayersList, godot::Control)

public:
    static constexpr const char* LOBBY_PLAYER_SCENE = "res://screen_ui/lobby_screen/lobby_player.tscn";
    static constexpr float SLOT_HEIGHT = 167.0f;
    static constexpr float SLOT_GAP = 5.0f;

    LobbyPlayersList();
    ~LobbyPlayersList() override;

    void _enter_tree() override {}
    void _exit_tree() override {}
    void _ready() override;

    // A new row in the next free slot, connected to the relays; null when the
    // row scene is unusable.
    LobbyPlayer* add_lobby_player();
    LobbyPlayer* get_or_create_lobby_player(int64_t player_id);
    std::optional<LobbyPlayer*> get_lobby_player(int64_t player_id) const;
    bool has_lobby_player(int64_t player_id) const;
    LobbyPlayer* get_first_lobby_player() const;
    std::unordered_set<int64_t> get_current_players() const;
    int32_t get_player_count() const { return player_count.load(); }
    void for_each_player(const std::function<void(LobbyPlayer*)>& action) const;
    bool is_everyone_ready() const;
    // Moves the owner badge to the row with the id; false when it already had it.
    bool make_lobby_owner(int64_t player_id);
    LobbyPlayersList* enable_ownership(int64_t owner_id);
    LobbyPlayersList* disable_ownership();
    LobbyPlayersList* lock_ui(bool lock);
    // Removes the row and moves the rows below it up one slot.
    LobbyPlayersList* remove_lobby_player(int64_t player_id);
    LobbyPlayersList* remove_lobby_players(const std::unordered_set<int64_t>& player_ids);
    LobbyPlayersList* clear_players();
    LobbyPlayersList* update_players_container_height();
    // Owner first, then ascending id, in the slots the rows already hold.
    LobbyPlayersList* sort();
    LobbyPlayersList* set_loading();
    LobbyPlayersList* set_online() { return this; }
    // The single local row of a lobby without a server connection.
    LobbyPlayersList* set_offline(const godot::String& user_name, int32_t level);

    // Relays of the rows' signals.
    void kick_button_pressed(int64_t player_id);
    void ready_button_pressed(int64_t player_id);
    void owner_button_pressed(int64_t player_id);
    void on_request_change_character(int64_t player_id, int32_t character_id);
    void on_player_microphone_volume_changed(int64_t player_id, float volume);

protected:
    static void _bind_methods();

private:
    godot::Control* players_container = nullptr;
    godot::Ref<godot::PackedScene> lobby_player_scene;
    std::atomic<int32_t> player_count{0};
};
