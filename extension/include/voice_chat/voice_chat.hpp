#pragma once

#include "network/network_message_observer.hpp"
#include "voice_chat/audio_devices.hpp"
#include "voice_chat/audio_process_manager.hpp"

#include <godot_cpp/classes/node.hpp>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

class GameSyncCoordinator;
class IncomingMessage;
class OpusData;

// The voice chat service, the autoload at "/root/GlobalVoiceChat". It is the
// audio processing itself (the screens reach gains, levels and the mode
// through it) and the glue between the audio devices and the game network:
// it observes voice messages at the coordinator and decodes each into its
// sender's voice, and it sends every frame the capture processing encodes
// through the coordinator to every peer.
//
// The devices, their lists, the audio subsystem and the tone live in an
// AudioDevices that the node owns; the node delegates to it.
//
// Threads:
// - the engine's main thread: the engine callbacks and every public operation
//   below except the two network-side ones;
// - SDL's capture thread: capture processing, then unsafe_on_capture_voice_data,
//   which only queues on the coordinator;
// - SDL's playback thread: the tone and the mixing;
// - the coordinator's incoming thread: unsafe_process_network_event, which
//   decodes into the sender's voice.
// The coordinator is looked up in _enter_tree, before any device runs or the
// observer is registered, and kept in an atomic.
// Lock order: the node has no lock of its own. The incoming thread calls it
// holding no lock of the coordinator; it takes the processor's locks (see
// AudioProcessManager), the voice-map lock exclusively for the moment a new
// speaker replaces a quiet voice, which waits for a running mixing; the
// capture thread takes the processor's capture lock and, inside it, the
// coordinator's queue (lock-free). The main thread closes a device (which
// waits for its callback) and unregisters (which waits for a running
// observer call) holding none of them; _exit_tree closes the devices first.
class VoiceChat : public godot::Node, public NetworkMessageObserver, public AudioProcessManager {
    GDCLASS(VoiceChat, godot::Node)

public:
    VoiceChat();
    ~VoiceChat() override;

    void _enter_tree() override;
    void _exit_tree() override;
    void _ready() override;

    // Set-up and device lists (main thread).
    bool reinitialise();
    // The audio subsystem is up and the encoder exists.
    bool is_initialised() const;
    bool update_device_info();
    bool initialise_wave_form();
    const std::vector<std::string>& get_capture_device_names() const;
    const std::vector<std::string>& get_playback_device_names() const;
    std::optional<std::pair<int32_t, std::string>> get_default_capture_device() const;
    std::optional<std::pair<int32_t, std::string>> get_default_playback_device() const;
    bool has_capture_device(int32_t index, const std::string& name) const;
    bool has_playback_device(int32_t index, const std::string& name) const;

    // Devices (main thread).
    bool start_capture_device(int32_t index);
    bool start_playback_device(int32_t index);
    void stop_capture_device();
    void destroy_capture_device();
    void stop_playback_device();
    void destroy_playback_device();
    void stop_all_devices();

    // Flags (main thread; the callbacks read them).
    void set_is_using_wave_form(bool value);
    void set_process_capture_data(bool value);
    bool is_process_capture_data() const;
    void set_has_record_audio_permission(bool value);
    bool has_record_audio_permission() const;

    // VOICE_MESSAGE only.
    std::unordered_set<flatice::GAME_MESSAGE_TYPE> get_observed_events() const override;
    // Incoming thread: the packet goes to its sender's voice. The coordinator
    // hands over only what a linked peer sent, so any sender is accepted but
    // one with the local voice's id; a message without a packet and an empty
    // packet are ignored. The processing caps the number of remote voices.
    void unsafe_process_network_event(IncomingMessage&& message) override;
    // The capture processing's network callback (the thread running it):
    // the packet goes to every peer through the coordinator.
    void unsafe_on_capture_voice_data(OpusData&& packet);

    // The device side, for the tools and tests that look at it.
    const AudioDevices& get_audio_devices() const { return devices; }

protected:
    static void _bind_methods() {}

private:
    std::atomic<GameSyncCoordinator*> coordinator{nullptr};
    AudioDevices devices;
};
