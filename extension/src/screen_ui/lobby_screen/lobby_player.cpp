/*
 * Drives one row of the lobby list: a player's name, level, ready status, owner badge, avatar and
 * microphone icon, plus kick, ready and make-owner buttons. Setters return the row so calls can be
 * chained, and each one tolerates missing child nodes because _ready only fills in the nodes it
 * finds. Button presses, avatar taps and slider moves are not acted on here; they are re-emitted
 * as signals carrying player_id for the parent list. Images load in the background:
 * set_character_id and update_microphone_image request a threaded load, and _process polls every
 * REFRESH_FRAMES frames and swaps the texture in once loading is complete.
 */
#include "screen_ui/lobby_screen/lobby_player.hpp"

#include "autoload/autoloads.hpp"
#include "autoload/settings.hpp"
#include "util/enum_util.hpp"
#include "util/gd_bind.hpp"
#include "util/gd_colours.hpp"
#include "util/gd_string_util.hpp"
#include "util/gd_util.hpp"
#include "util/loggable_text.hpp"

#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/input_event_screen_touch.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/slider.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/classes/texture_rect.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

using namespace godot;

namespace {

constexpr const char* AVATAR_PATH = "res://images/avatars/{}.png";

// Gives a readable status name for the failure log; a value outside the four listed cases yields
// an empty name.
std::string_view thread_load_status_name(ResourceLoader::ThreadLoadStatus status) {
    switch (status) {
    case ResourceLoader::THREAD_LOAD_INVALID_RESOURCE:
        return "THREAD_LOAD_INVALID_RESOURCE";
    case ResourceLoader::THREAD_LOAD_IN_PROGRESS:
        return "THREAD_LOAD_IN_PROGRESS";
    case ResourceLoader::THREAD_LOAD_FAILED:
        return "THREAD_LOAD_FAILED";
    case ResourceLoader::THREAD_LOAD_LOADED:
        return "THREAD_LOAD_LOADED";
    }
    return "";
}

// Returns an empty string when the rect has no texture, so a wanted path never matches it and
// update_image goes on to load.
std::string texture_path(const TextureRect* rect) {
    const Ref<Texture2D> texture = rect->get_texture();
    return texture.is_valid() ? GDStringUtil::to_string(texture->get_path()) : std::string();
}

// Starts a background load with cache reuse; the result is not taken here but polled later by
// update_image through load_threaded_get_status on the same path string.
void request_load(std::string_view path) {
    ResourceLoader::get_singleton()->load_threaded_request(GDStringUtil::to_string(path), "", false,
                                                           ResourceLoader::CACHE_MODE_REUSE);
}

} // namespace

// Every row signal carries player_id so that the parent list, which connects to many rows, can
// tell which row fired.
void LobbyPlayer::_bind_methods() {
    GDBind::method<&LobbyPlayer::kick_button_pressed>();
    GDBind::method<&LobbyPlayer::ready_button_pressed>();
    GDBind::method<&LobbyPlayer::owner_button_pressed>();
    GDBind::method<&LobbyPlayer::character_input_event>("event");
    GDBind::method<&LobbyPlayer::microphone_value_changed>("value");
    const StringName cls = get_class_static();
    ClassDB::add_signal(cls, MethodInfo("kick_button_pressed", PropertyInfo(Variant::INT, "player_id")));
    ClassDB::add_signal(cls, MethodInfo("ready_button_pressed", PropertyInfo(Variant::INT, "player_id")));
    ClassDB::add_signal(cls, MethodInfo("owner_button_pressed", PropertyInfo(Variant::INT, "player_id")));
    ClassDB::add_signal(cls, MethodInfo("character_changed", PropertyInfo(Variant::INT, "player_id"),
                                        PropertyInfo(Variant::INT, "character_id")));
    ClassDB::add_signal(cls, MethodInfo("mic_volume_changed", PropertyInfo(Variant::INT, "player_id"),
                                        PropertyInfo(Variant::FLOAT, "mic_volume")));
}

void LobbyPlayer::_enter_tree() {
    if (GDUtil::is_editor_mode()) {
        return;
    }
    // Settings stays null in the editor, and set_default_boost_slider_value then does nothing.
    settings = Autoloads::settings(*this);
}

void LobbyPlayer::_ready() {
    kick_button = get_node<Button>("KickButton");
    ready_button = get_node<Button>("ReadyButton");
    owner_button = get_node<Button>("OwnerButton");
    avatar_image = get_node<TextureRect>("AvatarImage");
    lobby_owner_image = get_node<TextureRect>("LobbyOwnerImage");
    status_label = get_node<Label>("StatusLabel");
    player_name_label = get_node<Label>("PlayerNameLabel");
    player_level_label = get_node<Label>("PlayerLevelLabel");
    mic_image = get_node<TextureRect>("PlayerNameLabel/MicImage");
    output_boost_slider = get_node<Slider>("PlayerNameLabel/MicImage/OutputBoostSlider");
    output_boost_label = get_node<Label>("PlayerNameLabel/MicImage/OutputBoostLabel");

    // Each child may be absent from the scene, so every connection is guarded and the setters
    // below check the same pointers.
    if (kick_button != nullptr) {
        GDUtil::connect(kick_button, "pressed", GDBind::callable<&LobbyPlayer::kick_button_pressed>(this), 0);
    }
    if (ready_button != nullptr) {
        GDUtil::connect(ready_button, "pressed", GDBind::callable<&LobbyPlayer::ready_button_pressed>(this), 0);
    }
    if (owner_button != nullptr) {
        GDUtil::connect(owner_button, "pressed", GDBind::callable<&LobbyPlayer::owner_button_pressed>(this), 0);
    }
    if (avatar_image != nullptr) {
        GDUtil::connect(avatar_image, "gui_input", GDBind::callable<&LobbyPlayer::character_input_event>(this), 0);
    }
    // A range of 0 to 2.5 in steps of 0.5 gives six values; 0 counts as silenced and switches the
    // mic icon to the disabled image.
    if (output_boost_slider != nullptr) {
        output_boost_slider->set_min(0.0);
        output_boost_slider->set_step(0.5);
        output_boost_slider->set_max(2.5);
        GDUtil::connect(output_boost_slider, "value_changed",
                        GDBind::callable<&LobbyPlayer::microphone_value_changed>(this), 0);
    }
}

void LobbyPlayer::_process(double) {
    // Refreshes images only on frames that are a multiple of REFRESH_FRAMES; with a value of 10,
    // frames 0, 10, 20 and so on poll the loader and the rest return at once.
    if (Engine::get_singleton()->get_process_frames() % REFRESH_FRAMES != 0) {
        return;
    }
    update_avatar_image();
    update_microphone_image();
}

LobbyPlayer* LobbyPlayer::set_player_id(int64_t id) {
    player_id = id;
    // Names the node after the id, so 42 becomes "42", which is how the players list finds a row
    // by id with a node-path lookup.
    set_name(String::num_int64(id));
    return this;
}

LobbyPlayer* LobbyPlayer::set_player_name(const String& name) {
    if (player_name_label != nullptr) {
        player_name_label->set_text(name);
    }
    return this;
}

LobbyPlayer* LobbyPlayer::set_player_name_text_colour(const Color& colour) {
    if (player_name_label != nullptr) {
        player_name_label->add_theme_color_override("font_color", colour);
    }
    return this;
}

String LobbyPlayer::get_player_name() const {
    return player_name_label != nullptr ? player_name_label->get_text() : String();
}

LobbyPlayer* LobbyPlayer::set_player_level(int32_t level) {
    if (player_level_label != nullptr) {
        player_level_label->set_text(String::num_int64(level));
    }
    return this;
}

// The level lives only in the label text, so it is parsed back; an absent label or text such as an
// empty string is not a valid integer and yields 1 with an error log.
int32_t LobbyPlayer::get_level() const {
    const String text = player_level_label != nullptr ? player_level_label->get_text() : String();
    if (text.is_valid_int()) {
        return GDStringUtil::to_int32(text);
    }
    SPDLOG_ERROR("Failed to convert the player level string '{}' to int. Assuming level is 1",
                 GDStringUtil::to_string(text));
    return 1;
}

// Ownership is recorded only as the visibility of the owner image; without that image a row is
// never the owner.
bool LobbyPlayer::is_lobby_owner() const { return lobby_owner_image != nullptr && lobby_owner_image->is_visible(); }

LobbyPlayer* LobbyPlayer::set_is_lobby_owner(bool owner) {
    if (lobby_owner_image != nullptr) {
        lobby_owner_image->set_visible(owner);
    }
    return this;
}

LobbyPlayer* LobbyPlayer::set_status_text(const String& text) {
    if (status_label != nullptr) {
        status_label->set_text(text);
    }
    return this;
}

LobbyPlayer* LobbyPlayer::set_status_text_colour(const Color& colour) {
    if (status_label != nullptr) {
        status_label->add_theme_color_override("font_color", colour);
    }
    return this;
}

LobbyPlayer* LobbyPlayer::set_is_ready(bool is_ready) {
    ready = is_ready;
    set_status_text(ready ? "Ready" : "Not ready");
    return set_status_text_colour(ready ? GDColours::GREEN : GDColours::RED);
}

LobbyPlayer* LobbyPlayer::toggle_ready() { return set_is_ready(!ready); }

LobbyPlayer* LobbyPlayer::update_ready_button_text() {
    if (ready_button != nullptr) {
        // The button names the opposite of the current state, that is, what pressing it would
        // switch to.
        ready_button->set_text(ready ? "Not ready" : "  Ready  ");
    }
    return this;
}

LobbyPlayer* LobbyPlayer::set_character_id(int32_t id) {
    // The same id returns before any reload is requested.
    if (id == character_id) {
        return this;
    }
    // Unknown ids leave character_id unchanged, so the avatar keeps showing the previous
    // character.
    if (!is_known_character(id)) {
        SPDLOG_WARN("Ignoring the unknown character {} of the player {}: the player keeps the character {}", id,
                    player_id, character_id);
        return this;
    }
    character_id = id;
    // Only starts the load; the avatar texture changes on a later refresh once update_avatar_image
    // sees that the load has finished.
    request_load(fmt::format(AVATAR_PATH, character_id));
    return this;
}

LobbyPlayer* LobbyPlayer::set_is_speaking(bool speaking) {
    // Only ACTIVE or IDLE are stored; DISABLED is picked at refresh time from the slider value
    // instead.
    microphone_state = speaking ? ACTIVE : IDLE;
    return this;
}

LobbyPlayer* LobbyPlayer::boost_slider_value(double value) {
    if (output_boost_slider != nullptr) {
        output_boost_slider->set_value(value);
    }
    return this;
}

LobbyPlayer* LobbyPlayer::set_default_boost_slider_value() {
    if (settings == nullptr) {
        return this;
    }
    // With voice chat off the slider is set to 0, which also shows the disabled mic icon.
    if (!settings->is_voice_chat_enabled()) {
        return boost_slider_value(0.0);
    }
    // The local player starts at the saved microphone boost and everyone else at 1.0. Setting the
    // slider fires value_changed when the value differs, which reaches microphone_value_changed
    // and re-emits mic_volume_changed.
    return boost_slider_value(local_authority ? settings->get_microphone_boost() : 1.0);
}

LobbyPlayer* LobbyPlayer::update_microphone_ui() {
    if (output_boost_label != nullptr) {
        output_boost_label->set_text("Volume");
    }
    return this;
}

LobbyPlayer* LobbyPlayer::set_local_authority(bool local) {
    local_authority = local;
    return this;
}

LobbyPlayer* LobbyPlayer::enable_kick_button(bool enabled) {
    if (kick_button != nullptr) {
        kick_button->set_disabled(!enabled);
    }
    return this;
}

LobbyPlayer* LobbyPlayer::enable_ready_button(bool enabled) {
    if (ready_button != nullptr) {
        ready_button->set_disabled(!enabled);
    }
    return this;
}

LobbyPlayer* LobbyPlayer::enable_make_owner_button(bool enabled) {
    if (owner_button != nullptr) {
        owner_button->set_disabled(!enabled);
    }
    return this;
}

// Puts the owner before everyone else and breaks ties by ascending player_id, so owner 9 comes
// first, then 2, then 5.
bool LobbyPlayer::operator<(const LobbyPlayer& other) const {
    const bool owner = is_lobby_owner();
    const bool other_owner = other.is_lobby_owner();
    if (owner != other_owner) {
        return owner;
    }
    return player_id < other.player_id;
}

std::ostream& operator<<(std::ostream& out, const LobbyPlayer& row) {
    const String status = row.status_label != nullptr ? row.status_label->get_text() : String();
    // The name goes through loggable_text before logging; the status text is written as is.
    return out << "LobbyPlayer{" << "player_id=" << row.player_id << ", name='"
               << loggable_text(GDStringUtil::to_string(row.get_player_name())) << "'" << ", level=" << row.get_level()
               << ", character_id=" << row.character_id << ", is_ready=" << (row.ready ? "true" : "false")
               << ", is_lobby_owner=" << (row.is_lobby_owner() ? "true" : "false") << ", status='"
               << GDStringUtil::to_string(status) << "'" << "}";
}

// IDLE and any state not listed fall through to the idle image.
std::string_view LobbyPlayer::get_microphone_image(MicrophoneState state) {
    switch (state) {
    case ACTIVE:
        return "res://images/lobby_mic/mic_active.png";
    case DISABLED:
        return "res://images/lobby_mic/mic_disabled.png";
    default:
        return "res://images/lobby_mic/mic_idle.png";
    }
}

void LobbyPlayer::update_image(TextureRect* rect, std::string_view path, std::string& logged_failure) {
    // Returns at once when the rect already shows the wanted path, so a finished load is applied
    // only once and polling stops.
    if (rect == nullptr || texture_path(rect) == path) {
        return;
    }
    ResourceLoader* loader = ResourceLoader::get_singleton();
    const String engine_path = GDStringUtil::to_string(path);
    const ResourceLoader::ThreadLoadStatus status = loader->load_threaded_get_status(engine_path);
    switch (status) {
    // Still loading: the current texture stays, and the next refresh tries again.
    case ResourceLoader::THREAD_LOAD_IN_PROGRESS:
        return;
    case ResourceLoader::THREAD_LOAD_LOADED: {
        const Ref<Resource> resource = loader->load_threaded_get(engine_path);
        // A resource that is not a Texture2D casts to null and clears the rect's texture.
        rect->set_texture(Ref<Texture2D>(Object::cast_to<Texture2D>(resource.ptr())));
        // Clearing the record lets a later failure of the same path be logged again.
        logged_failure.clear();
        return;
    }
    case ResourceLoader::THREAD_LOAD_INVALID_RESOURCE:
    case ResourceLoader::THREAD_LOAD_FAILED:
        // Once per wanted image, not at every refresh.
        if (logged_failure != path) {
            SPDLOG_ERROR("Failed to load resource: {}. Status: {}", path, thread_load_status_name(status));
            logged_failure = path;
        }
        return;
    }
}

void LobbyPlayer::update_avatar_image() {
    // Requests nothing itself; the path must already have been requested through set_character_id
    // for the loader to report progress on it.
    update_image(avatar_image, fmt::format(AVATAR_PATH, character_id), avatar_failure_logged);
}

void LobbyPlayer::update_microphone_image() {
    if (mic_image == nullptr) {
        return;
    }
    // Silenced when the slider is missing or its value is not above 0; a slider at 0 shows the
    // disabled icon even while the player speaks.
    const bool silenced = output_boost_slider == nullptr || !(output_boost_slider->get_value() > 0.0);
    const std::string_view path = get_microphone_image(silenced ? DISABLED : microphone_state);
    // Checked before request_load so that an image already on show is not requested again at every
    // refresh.
    if (texture_path(mic_image) == path) {
        return;
    }
    request_load(path);
    // Requests and then polls in one step; a load that has not finished is picked up by the next
    // refresh, because the shown path still differs.
    update_image(mic_image, path, mic_failure_logged);
}

void LobbyPlayer::kick_button_pressed() { GDUtil::emit_signal(this, "kick_button_pressed", player_id); }

void LobbyPlayer::ready_button_pressed() { GDUtil::emit_signal(this, "ready_button_pressed", player_id); }

void LobbyPlayer::owner_button_pressed() { GDUtil::emit_signal(this, "owner_button_pressed", player_id); }

void LobbyPlayer::character_input_event(const Ref<InputEvent>& event) {
    // Only a screen-touch press cycles the character; releases and other input events are ignored.
    const auto* touch = Object::cast_to<InputEventScreenTouch>(event.ptr());
    if (touch == nullptr || !touch->is_pressed()) {
        return;
    }
    // Wraps to 0 after the last character: with a CHARACTER_COUNT of 4, id 3 gives 0. The row does
    // not change itself; it only asks, and the new id takes effect when set_character_id is
    // called.
    const int32_t next = (character_id + 1) % CHARACTER_COUNT;
    GDUtil::emit_signal(this, "character_changed", player_id, static_cast<int64_t>(next));
}

void LobbyPlayer::microphone_value_changed(float value) {
    GDUtil::emit_signal(this, "mic_volume_changed", player_id, value);
}
