#include "screen_ui/common/mic_toggle.hpp"

#include "util/gd_bind.hpp"
#include "util/gd_util.hpp"

#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/input_event_screen_touch.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/sprite2d.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include <spdlog/spdlog.h>

#include <cstring>

using namespace godot;

namespace {
const StringName& voice_chat_action() {
    static const StringName action("voice_chat");
    return action;
}
} // namespace

MicToggle::~MicToggle() {
    mic_on_texture.unref();
    mic_off_texture.unref();
}

void MicToggle::_bind_methods() {
    GDBind::method<&MicToggle::event_input>("viewport", "event", "shape_idx");
    ClassDB::add_signal(get_class_static(),
                        MethodInfo("signal_mic_capture_toggle", PropertyInfo(Variant::BOOL, "is_enabled")));
}

void MicToggle::_ready() {
    mic_sprite = get_node<Sprite2D>("MicSprite");
    GDUtil::connect(this, "input_event", GDBind::callable<&MicToggle::event_input>(this), 0);
    if (!request_load_textures()) {
        SPDLOG_ERROR("Failed to request to load the mic on and off textures");
    }
    set_process(true);
    set_physics_process(false);
    set_process_input(true);
}

void MicToggle::_process(double) {
    if (mic_on_texture.is_null() && !mic_on_failed) {
        poll_load_texture(MIC_ON_TEXTURE);
        if (mic_off_texture.is_null() && !mic_off_failed) {
            poll_load_texture(MIC_OFF_TEXTURE);
        }
    } else if (!mic_off_texture.is_null() || mic_off_failed) {
        set_process(false);
    } else {
        poll_load_texture(MIC_OFF_TEXTURE);
    }
}

void MicToggle::_input(const Ref<InputEvent>& event) {
    if (!process_mic_keybinding_shortcut || event.is_null()) {
        return;
    }
    if (event->is_action_pressed(voice_chat_action(), false, false)) {
        mic_enabled = false;
        holding_down_voice_chat_key = true;
        toggle_changed();
    } else if (event->is_action_released(voice_chat_action(), false)) {
        holding_down_voice_chat_key = mic_enabled;
        toggle_changed();
    }
}

void MicToggle::event_input(const Node*, const Ref<InputEvent>& event, int64_t) {
    const auto* touch = Object::cast_to<InputEventScreenTouch>(event.ptr());
    if (touch == nullptr || !touch->is_pressed() || holding_down_voice_chat_key) {
        return;
    }
    mic_enabled = !mic_enabled;
    toggle_changed();
}

MicToggle* MicToggle::set_default_enabled(bool enabled) {
    default_enabled = enabled;
    return this;
}

MicToggle* MicToggle::set_toggling_voice_icon(bool enabled) {
    mic_enabled = enabled;
    return toggle_changed();
}

MicToggle* MicToggle::set_holding_down_voice_chat_key(bool holding) {
    holding_down_voice_chat_key = holding;
    return this;
}

MicToggle* MicToggle::set_process_mic_keybinding_shortcut(bool is_typing) {
    process_mic_keybinding_shortcut = !is_typing;
    return this;
}

MicToggle* MicToggle::toggle_changed() {
    const bool value = holding_down_voice_chat_key || mic_enabled;
    set_mic_texture(value);
    GDUtil::emit_signal(this, "signal_mic_capture_toggle", value);
    return this;
}

MicToggle* MicToggle::set_mic_texture(bool on) {
    if (mic_sprite == nullptr) {
        return this;
    }
    const Ref<Resource>& texture = on ? mic_on_texture : mic_off_texture;
    mic_sprite->set_texture(Ref<Texture2D>(Object::cast_to<Texture2D>(texture.ptr())));
    return this;
}

bool MicToggle::request_load_textures() {
    ResourceLoader* loader = ResourceLoader::get_singleton();
    const Error on_error = loader->load_threaded_request(MIC_ON_TEXTURE, "", false, ResourceLoader::CACHE_MODE_REUSE);
    if (on_error != OK) {
        SPDLOG_ERROR("Failed to request to load the mic on texture at path {}. Error: {}", MIC_ON_TEXTURE,
                     EnumUtil::name(on_error));
    }
    const Error off_error = loader->load_threaded_request(MIC_OFF_TEXTURE, "", false, ResourceLoader::CACHE_MODE_REUSE);
    if (off_error != OK) {
        SPDLOG_ERROR("Failed to request to load the mic off texture at path {}. Error: {}", MIC_OFF_TEXTURE,
                     EnumUtil::name(off_error));
    }
    return on_error == OK && off_error == OK;
}

void MicToggle::poll_load_texture(const char* path) {
    const bool is_on = std::strcmp(path, MIC_ON_TEXTURE) == 0;
    ResourceLoader* loader = ResourceLoader::get_singleton();
    switch (loader->load_threaded_get_status(path)) {
    case ResourceLoader::THREAD_LOAD_LOADED:
        if (is_on) {
            mic_on_texture = loader->load_threaded_get(path);
            if (default_enabled) {
                set_mic_texture(true);
            }
        } else {
            mic_off_texture = loader->load_threaded_get(path);
            if (!default_enabled) {
                set_mic_texture(false);
            }
        }
        break;
    case ResourceLoader::THREAD_LOAD_INVALID_RESOURCE:
        if (is_on) {
            SPDLOG_ERROR("Invalid resource path: {} when loading the mic on texture", path);
            mic_on_failed = true;
        } else {
            SPDLOG_ERROR("Invalid resource path: {} when loading the mic off texture", path);
            mic_off_failed = true;
        }
        break;
    case ResourceLoader::THREAD_LOAD_FAILED:
        // Collecting the failed load lets a later toggle request it afresh.
        loader->load_threaded_get(path);
        if (is_on) {
            SPDLOG_ERROR("Failed to load the mic on texture");
            mic_on_failed = true;
        } else {
            SPDLOG_ERROR("Failed to load the mic off texture");
            mic_off_failed = true;
        }
        break;
    default:
        break;
    }
}
