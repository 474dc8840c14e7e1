#include "voice_chat/voice_chat.hpp"

#include "autoload/autoloads.hpp"
#include "autoload/game_sync_coordinator.hpp"
#include "game_events/voice_message_event.hpp"
#include "network/incoming_message.hpp"
#include "util/gd_util.hpp"
#include "util/thread_util.hpp"
#include "voice_chat/opus_data.hpp"

#include <memory>
#include <utility>

VoiceChat::VoiceChat() : devices(*this) {}

// The devices close (waiting for their callbacks) before the processing goes.
VoiceChat::~VoiceChat() = default;

void VoiceChat::_enter_tree() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (GDUtil::is_editor_mode()) {
        return;
    }
    if (GameSyncCoordinator* found = Autoloads::coordinator(*this)) {
        coordinator.store(found->register_observer(*this));
    }
    if (reinitialise() && has_opus_codecs()) {
        set_network_callback([this](OpusData&& packet) { unsafe_on_capture_voice_data(std::move(packet)); });
    }
}

void VoiceChat::_ready() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    set_process(false);
    set_process_input(false);
    set_physics_process(false);
    set_process_unhandled_input(false);
}

void VoiceChat::_exit_tree() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (GDUtil::is_editor_mode()) {
        return;
    }
    // No callback runs once the devices are closed; then nothing is received.
    devices.shutdown();
    if (GameSyncCoordinator* left = coordinator.exchange(nullptr)) {
        left->unregister_observer(*this);
    }
}

bool VoiceChat::reinitialise() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    return devices.reinitialise();
}

bool VoiceChat::is_initialised() const { return devices.is_initialised() && has_opus_codecs(); }

bool VoiceChat::update_device_info() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    return devices.update_device_info();
}

bool VoiceChat::initialise_wave_form() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    return devices.initialise_wave_form();
}

const std::vector<std::string>& VoiceChat::get_capture_device_names() const {
    return devices.get_capture_device_names();
}

const std::vector<std::string>& VoiceChat::get_playback_device_names() const {
    return devices.get_playback_device_names();
}

std::optional<std::pair<int32_t, std::string>> VoiceChat::get_default_capture_device() const {
    return devices.get_default_capture_device();
}

std::optional<std::pair<int32_t, std::string>> VoiceChat::get_default_playback_device() const {
    return devices.get_default_playback_device();
}

bool VoiceChat::has_capture_device(int32_t index, const std::string& name) const {
    return devices.has_capture_device(index, name);
}

bool VoiceChat::has_playback_device(int32_t index, const std::string& name) const {
    return devices.has_playback_device(index, name);
}

bool VoiceChat::start_capture_device(int32_t index) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    return devices.start_capture_device(index);
}

bool VoiceChat::start_playback_device(int32_t index) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    return devices.start_playback_device(index);
}

void VoiceChat::stop_capture_device() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    devices.stop_capture_device();
}

void VoiceChat::destroy_capture_device() { stop_capture_device(); }

void VoiceChat::stop_playback_device() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    devices.stop_playback_device();
}

void VoiceChat::destroy_playback_device() { stop_playback_device(); }

void VoiceChat::stop_all_devices() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    devices.stop_all_devices();
}

void VoiceChat::set_is_using_wave_form(bool value) { devices.set_is_using_wave_form(value); }

void VoiceChat::set_process_capture_data(bool value) { devices.set_process_capture_data(value); }

bool VoiceChat::is_process_capture_data() const { return devices.is_process_capture_data(); }

void VoiceChat::set_has_record_audio_permission(bool value) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    devices.set_has_record_audio_permission(value);
}

bool VoiceChat::has_record_audio_permission() const { return devices.has_record_audio_permission(); }

std::unordered_set<flatice::GAME_MESSAGE_TYPE> VoiceChat::get_observed_events() const {
    return {flatice::GAME_MESSAGE_TYPE_VOICE_MESSAGE};
}

void VoiceChat::unsafe_process_network_event(IncomingMessage&& message) {
    const flatice::GameMessage* root = message.get_message();
    if (root == nullptr || root->message_type() != flatice::GAME_MESSAGE_TYPE_VOICE_MESSAGE) {
        return;
    }
    const flatice::VoiceMessage* voice = root->message_as_VOICE_MESSAGE();
    if (voice == nullptr || voice->data() == nullptr || voice->data()->size() == 0) {
        return;
    }
    // The coordinator delivers only what a linked peer's ICE agent received, so
    // the sender is a player we are linked with: in the lobby before the match
    // has filled the session as well as in the match. The local voice's id is
    // never a peer's; how many peers are heard at once the processing limits.
    const int64_t sender = message.get_player_id();
    if (sender == LOCAL_VOICE_ID) {
        return;
    }
    play_network(sender, voice->data()->data(), voice->data()->size());
}

void VoiceChat::unsafe_on_capture_voice_data(OpusData&& packet) {
    GameSyncCoordinator* target = coordinator.load();
    if (target == nullptr) {
        return;
    }
    auto event = std::make_unique<game_events::VoiceMessageEvent>(std::move(packet));
    target->send_voice_message(std::move(event));
}
