#pragma once

#include "voice_chat/test_tone.hpp"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class AudioProcessManager;

// The audio devices of voice chat on SDL's audio subsystem: the subsystem's
// life cycle, the lists of capture and playback devices, one open capture and
// one open playback device (48 000 Hz, mono, signed 16-bit, 960-frame
// callbacks) and the test tone. The device callbacks feed an
// AudioProcessManager: the capture callback hands the microphone to its
// capture processing, the playback callback (after the test tone, when it is
// on) asks it to mix every voice into the output.
//
// Threads:
// - the main thread: every public operation but the two callback bodies;
// - SDL's capture thread: on_capture_data (capture processing, which may call
//   the processor's network callback);
// - SDL's playback thread: on_playback_data (the test tone into the capture
//   processing, then the mixing).
// The flags read by the callbacks are atomics. The devices, the lists and the
// subsystem belong to the main thread; the tone and its buffer to the
// playback thread while a playback device is open, to the main thread
// otherwise. Closing a device waits for its running callback (SDL's close
// does), so the main thread closes a device holding no lock the processor's
// entry points take; this class has no lock of its own.
class AudioDevices {
public:
    static constexpr int32_t SAMPLE_RATE = 48000;
    static constexpr int32_t CHANNELS = 1;
    static constexpr int32_t CALLBACK_FRAMES = 960;

    // One enumerated device: its name (what SDL opens it by) and whether it is
    // the system default.
    struct DeviceRecord {
        std::string name;
        bool is_default = false;
    };

    explicit AudioDevices(AudioProcessManager& processor);
    // Closes the devices and leaves the audio subsystem when still in it.
    ~AudioDevices();
    AudioDevices(const AudioDevices&) = delete;
    AudioDevices& operator=(const AudioDevices&) = delete;

    // Enters SDL's audio subsystem and makes the tone. A live subsystem is left
    // first, its devices closed; the device lists stay as they are, and a
    // device is opened by the name its index had at the last enumeration.
    bool reinitialise();
    bool is_initialised() const { return initialised; }
    // Enumerates the devices afresh.
    bool update_device_info();
    // Makes the test tone once; true when it exists.
    bool initialise_wave_form();

    const std::vector<std::string>& get_capture_device_names() const { return capture_device_names; }
    const std::vector<std::string>& get_playback_device_names() const { return playback_device_names; }
    const std::vector<DeviceRecord>& get_capture_device_records() const { return capture_devices; }
    const std::vector<DeviceRecord>& get_playback_device_records() const { return playback_devices; }
    // The first record flagged as default: its index and name.
    std::optional<std::pair<int32_t, std::string>> get_default_capture_device() const;
    std::optional<std::pair<int32_t, std::string>> get_default_playback_device() const;
    // The index is within the last enumeration and names exactly that device.
    bool has_capture_device(int32_t index, const std::string& name) const;
    bool has_playback_device(int32_t index, const std::string& name) const;

    // Opens and starts the device at that index of the last enumeration; the
    // open device of the same kind is closed first, unless it is that one.
    // Without the processor's encoder no device starts.
    bool start_capture_device(int32_t index);
    // An index outside the list falls back to the default playback device.
    bool start_playback_device(int32_t index);
    // Close the device when one is open (waiting for its running callback).
    void stop_capture_device();
    void stop_playback_device();
    // The tone off, both devices closed, the levels reset and every voice and
    // queued sample of the processor dropped.
    void stop_all_devices();
    // stop_all_devices, then the audio subsystem is left.
    void shutdown();

    // The open devices: SDL's device id, 0 when closed; the index and the name
    // they were opened with.
    uint32_t get_capture_device_id() const { return capture_device; }
    uint32_t get_playback_device_id() const { return playback_device; }
    const std::string& get_capture_device_name() const { return capture_device_name; }
    const std::string& get_playback_device_name() const { return playback_device_name; }

    void set_is_using_wave_form(bool value) { using_wave_form.store(value); }
    bool is_using_wave_form() const { return using_wave_form.load(); }
    void set_process_capture_data(bool value) { process_capture.store(value); }
    bool is_process_capture_data() const { return process_capture.load(); }
    void set_has_record_audio_permission(bool value) { record_audio_permission = value; }
    bool has_record_audio_permission() const { return record_audio_permission; }

    // The bodies of the device callbacks (SDL's audio threads).
    void on_capture_data(const int16_t* samples, uint32_t frame_count);
    // Clears the output first: SDL hands the callback whatever the buffer held.
    void on_playback_data(int16_t* output, uint32_t frame_count);

private:
    enum class Kind { CAPTURE, PLAYBACK };

    bool start_device(Kind kind, int32_t index);
    void close_device(Kind kind);
    // Reads one kind's list; false when SDL cannot count the devices.
    bool enumerate(Kind kind, std::vector<DeviceRecord>& records, std::vector<std::string>& names,
                   uint32_t& default_index);
    static std::optional<std::pair<int32_t, std::string>> first_default(const std::vector<DeviceRecord>& records);
    static bool has_device(const std::vector<DeviceRecord>& records, int32_t index, const std::string& name);

    AudioProcessManager& processor;

    // Main thread.
    bool initialised = false;
    bool tone_made = false;
    bool record_audio_permission = false;
    std::vector<DeviceRecord> capture_devices;
    std::vector<DeviceRecord> playback_devices;
    std::vector<std::string> capture_device_names;
    std::vector<std::string> playback_device_names;
    // The last device each enumeration flagged as default; kept when none was.
    uint32_t default_capture_device_index = 0;
    uint32_t default_playback_device_index = 0;
    uint32_t capture_device = 0;
    uint32_t playback_device = 0;
    std::string capture_device_name;
    std::string playback_device_name;

    // Playback thread while a playback device is open.
    TestTone tone;
    std::vector<int16_t> tone_buffer;

    // Written on the main thread, read by the callbacks.
    std::atomic<bool> using_wave_form{false};
    std::atomic<bool> process_capture{false};
};
