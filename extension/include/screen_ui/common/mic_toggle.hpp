#pragma once

#include <godot_cpp/classes/area2d.hpp>
#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource.hpp>

#include <cstdint>

namespace godot {
class Node;
class Sprite2D;
class String;
} // namespace godot

// The microphone button of the lobby and game screens: an area with the child
// sprite "MicSprite". The microphone is open while push-to-talk (the action
// "voice_chat") is held or while the latch is on; a tap on the area flips the
// latch. Every re-evaluation shows the matching icon and emits
// "signal_mic_capture_toggle" (is_enabled). The two icons load on the engine's
// loader threads and are polled in _process until both have arrived or failed.
// Main thread only.
class MicToggle : public godot::Area2D {
    GDCLASS(MicToggle, godot::Area2D)

public:
    static constexpr const char* MIC_ON_TEXTURE = "res://images/mic_capture_enabled.png";
    static constexpr const char* MIC_OFF_TEXTURE = "res://images/mic_capture_disabled.png";

    MicToggle() = default;
    ~MicToggle() override;

    void _process(double delta) override;
    void _enter_tree() override {}
    void _ready() override;
    void _input(const godot::Ref<godot::InputEvent>& event) override;

    // Bound to the area's own "input_event": a pressed touch flips the latch
    // unless push-to-talk is held.
    void event_input(const godot::Node* viewport, const godot::Ref<godot::InputEvent>& event, int64_t shape_index);

    // Which icon a texture that arrives shows (the on icon when true).
    MicToggle* set_default_enabled(bool enabled);
    // Sets the latch, then re-evaluates.
    MicToggle* set_toggling_voice_icon(bool enabled);
    MicToggle* set_holding_down_voice_chat_key(bool holding);
    // True switches the "voice_chat" handling off (the user is typing), false on.
    MicToggle* set_process_mic_keybinding_shortcut(bool is_typing);
    // Shows the icon of the current value and emits it.
    MicToggle* toggle_changed();
    // Shows the on or off icon; one not loaded yet clears the sprite.
    MicToggle* set_mic_texture(bool on);

    bool request_load_textures();
    void poll_load_texture(const char* path);

    bool is_mic_enabled() const { return mic_enabled; }
    bool is_holding_down_voice_chat_key() const { return holding_down_voice_chat_key; }

protected:
    static void _bind_methods();

private:
    bool default_enabled = false;
    bool mic_enabled = false;
    bool holding_down_voice_chat_key = false;
    bool process_mic_keybinding_shortcut = true;
    godot::Sprite2D* mic_sprite = nullptr;
    godot::Ref<godot::Resource> mic_on_texture;
    godot::Ref<godot::Resource> mic_off_texture;
    // A texture whose load failed is logged once and no longer polled.
    bool mic_on_failed = false;
    bool mic_off_failed = false;
};
