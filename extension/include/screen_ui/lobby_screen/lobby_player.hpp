#pragma once

#include "screen_ui/lobby_screen/lobby_player_view.hpp"

#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/color.hpp>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace godot {
class Button;
class InputEvent;
class Label;
class Slider;
class String;
class TextureRect;
} // namespace godot
class Settings;

// One row of the lobby's player list, made from "lobby_player.tscn": name,
// level, ready status, owner badge, avatar and microphone image, the kick,
// ready and make-owner buttons and a volume slider. The name, level, owner
// state and status live in the child nodes, which are the truth for them.
// Every user action becomes a signal that carries the row's player id; the
// lobby screen decides what follows. Images load on the engine's loader
// threads and are picked up every 20th frame. Main thread only.
class LobbyPlayer : public godot::Control, public LobbyPlayerView {
    GDCLASS(LobbyPlayer, godot::Control)

public:
    enum MicrophoneState : int32_t { IDLE = 0, ACTIVE = 1, DISABLED = 2 };

    // The characters, with an avatar each: ids 0 to CHARACTER_COUNT - 1.
    static constexpr int32_t CHARACTER_COUNT = 6;
    static constexpr uint64_t REFRESH_FRAMES = 20;

    void _process(double delta) override;
    void _enter_tree() override;
    void _exit_tree() override {}
    void _ready() override;

    int64_t get_player_id() const override { return player_id; }
    // Also renames the node to the id in decimal, by which the list finds it.
    LobbyPlayer* set_player_id(int64_t id);
    LobbyPlayer* set_player_name(const godot::String& name);
    LobbyPlayer* set_player_name_text_colour(const godot::Color& colour);
    godot::String get_player_name() const override;
    LobbyPlayer* set_player_level(int32_t level);
    // The level label read back; 1 (with an error line) when it is no integer.
    int32_t get_level() const override;
    bool is_lobby_owner() const override;
    LobbyPlayer* set_is_lobby_owner(bool owner);
    LobbyPlayer* set_status_text(const godot::String& text);
    LobbyPlayer* set_status_text_colour(const godot::Color& colour);
    bool is_ready() const override { return ready; }
    // "Ready" in green or "Not ready" in red; the ready button keeps its text.
    LobbyPlayer* set_is_ready(bool is_ready);
    LobbyPlayer* toggle_ready();
    // The ready button names the action it offers.
    LobbyPlayer* update_ready_button_text();
    int32_t get_character_id() const override { return character_id; }
    // A new id requests the avatar's load; the same id does nothing. An id
    // that names no character is refused with a warning: the row keeps its own.
    LobbyPlayer* set_character_id(int32_t id);
    static bool is_known_character(int64_t id) { return id >= 0 && id < CHARACTER_COUNT; }
    LobbyPlayer* set_is_speaking(bool speaking);
    LobbyPlayer* boost_slider_value(double value);
    // 0 with voice chat off; else the saved boost on the local row, 1 on others.
    LobbyPlayer* set_default_boost_slider_value();
    LobbyPlayer* update_microphone_ui();
    LobbyPlayer* set_local_authority(bool local);
    bool is_local_authority() const { return local_authority; }
    LobbyPlayer* enable_kick_button(bool enabled);
    LobbyPlayer* enable_ready_button(bool enabled);
    LobbyPlayer* enable_make_owner_button(bool enabled);

    // Display order: owners first, then ascending player id.
    bool operator<(const LobbyPlayer& other) const;
    // The row for a log line; the name, which the server sent, escaped and
    // cut as util/loggable_text.hpp does.
    friend std::ostream& operator<<(std::ostream& out, const LobbyPlayer& row);

    static std::string_view get_microphone_image(MicrophoneState state);
    // Shows the image at the path in the rect once the loader has it. A failed
    // load is logged once for as long as `logged_failure` holds its path.
    static void update_image(godot::TextureRect* rect, std::string_view path, std::string& logged_failure);
    void update_avatar_image();
    void update_microphone_image();

    // Bound handlers of the child nodes' signals.
    void kick_button_pressed();
    void ready_button_pressed();
    void owner_button_pressed();
    void character_input_event(const godot::Ref<godot::InputEvent>& event);
    void microphone_value_changed(float value);

protected:
    static void _bind_methods();

private:
    int64_t player_id = 0;
    bool ready = false;
    bool local_authority = false;
    int32_t character_id = 0;
    MicrophoneState microphone_state = IDLE;

    godot::Button* kick_button = nullptr;
    godot::Button* ready_button = nullptr;
    godot::Button* owner_button = nullptr;
    godot::TextureRect* avatar_image = nullptr;
    godot::TextureRect* lobby_owner_image = nullptr;
    godot::Label* status_label = nullptr;
    godot::Label* player_name_label = nullptr;
    godot::Label* player_level_label = nullptr;
    godot::TextureRect* mic_image = nullptr;
    godot::Slider* output_boost_slider = nullptr;
    godot::Label* output_boost_label = nullptr;
    Settings* settings = nullptr;

    std::string avatar_failure_logged;
    std::string mic_failure_logged;
};

#include <fmt/ostream.h>

// Log lines format a row with "{}".
template <>
struct fmt::formatter<LobbyPlayer> : fmt::ostream_formatter {};
