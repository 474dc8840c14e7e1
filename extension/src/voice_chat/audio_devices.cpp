#include "voice_chat/audio_devices.hpp"

#include "voice_chat/audio_process_manager.hpp"

#include <SDL.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// SDL's audio callbacks; the user data is the AudioDevices. The lengths are
// in bytes of signed 16-bit mono samples.
void SDLCALL write_callback(void* user_data, Uint8* stream, int length) {
    const auto frames = static_cast<uint32_t>(length / static_cast<int>(sizeof(int16_t)));
    static_cast<AudioDevices*>(user_data)->on_capture_data(reinterpret_cast<const int16_t*>(stream), frames);
}

void SDLCALL read_callback(void* user_data, Uint8* stream, int length) {
    const auto frames = static_cast<uint32_t>(length / static_cast<int>(sizeof(int16_t)));
    static_cast<AudioDevices*>(user_data)->on_playback_data(reinterpret_cast<int16_t*>(stream), frames);
}

const char* prefix(bool again) { return again ? "re-" : ""; }

} // namespace

AudioDevices::AudioDevices(AudioProcessManager& processor) : processor(processor) {}

AudioDevices::~AudioDevices() { shutdown(); }

bool AudioDevices::reinitialise() {
    const bool was_live = initialised;
    if (was_live) {
        // The old subsystem goes, its devices first; the lists stay.
        stop_capture_device();
        stop_playback_device();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        initialised = false;
    }
    // The process's signals are the engine's: without the hint SDL installs
    // handlers for SIGINT and SIGTERM that only queue a quit event, which
    // nothing here reads, and the game would no longer end on them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    bool result = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    std::string error = result ? std::string() : std::string(SDL_GetError());
    if (result && !initialise_wave_form()) {
        result = false;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (result) {
        SPDLOG_INFO("Successfully {}initialised SDL audio.", prefix(was_live));
    } else {
        SPDLOG_ERROR("Failed to {}initialise SDL audio. Error: {}", prefix(was_live), error);
    }
    initialised = result;
    return result;
}

bool AudioDevices::initialise_wave_form() {
    if (tone_made) {
        return true;
    }
    try {
        tone_buffer.assign(CALLBACK_FRAMES, 0);
    } catch (const std::exception& error) {
        SPDLOG_ERROR("Failed to initialise sine wave. Error: {}", error.what());
        return false;
    }
    tone.reset();
    tone_made = true;
    return true;
}

bool AudioDevices::update_device_info() {
    if (!initialised || !processor.has_opus_codecs()) {
        SPDLOG_ERROR("Cannot update device info as the audio system context has not been initialised.");
        return false;
    }
    std::vector<DeviceRecord> captures;
    std::vector<DeviceRecord> playbacks;
    std::vector<std::string> capture_names;
    std::vector<std::string> playback_names;
    uint32_t capture_default = default_capture_device_index;
    uint32_t playback_default = default_playback_device_index;
    if (!enumerate(Kind::CAPTURE, captures, capture_names, capture_default) ||
        !enumerate(Kind::PLAYBACK, playbacks, playback_names, playback_default)) {
        SPDLOG_ERROR("Failed to get audio devices. Error: {}", SDL_GetError());
        return false;
    }
    SPDLOG_INFO("Found {} capture devices and {} playback devices.", captures.size(), playbacks.size());
    capture_devices = std::move(captures);
    playback_devices = std::move(playbacks);
    capture_device_names = std::move(capture_names);
    playback_device_names = std::move(playback_names);
    default_capture_device_index = capture_default;
    default_playback_device_index = playback_default;
    return true;
}

bool AudioDevices::enumerate(Kind kind, std::vector<DeviceRecord>& records, std::vector<std::string>& names,
                             uint32_t& default_index) {
    const int is_capture = kind == Kind::CAPTURE ? 1 : 0;
    const int count = SDL_GetNumAudioDevices(is_capture);
    if (count < 0) {
        return false;
    }
    // The driver's default device where it names one, else the first device.
    std::string default_name;
    bool driver_has_default = false;
    char* name = nullptr;
    SDL_AudioSpec spec{};
    if (SDL_GetDefaultAudioInfo(&name, &spec, is_capture) == 0 && name != nullptr) {
        default_name = name;
        driver_has_default = true;
    }
    SDL_free(name);

    records.reserve(static_cast<std::size_t>(count));
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const char* device_name = SDL_GetAudioDeviceName(i, is_capture);
        DeviceRecord record{device_name != nullptr ? device_name : "", false};
        records.push_back(record);
        names.push_back(record.name);
    }
    auto flagged = records.end();
    if (driver_has_default) {
        flagged = std::find_if(records.begin(), records.end(),
                               [&](const DeviceRecord& record) { return record.name == default_name; });
    }
    if (flagged == records.end() && !records.empty()) {
        flagged = records.begin();
    }
    if (flagged != records.end()) {
        flagged->is_default = true;
        default_index = static_cast<uint32_t>(flagged - records.begin());
    }
    return true;
}

std::optional<std::pair<int32_t, std::string>> AudioDevices::first_default(const std::vector<DeviceRecord>& records) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].is_default) {
            return std::make_pair(static_cast<int32_t>(i), records[i].name);
        }
    }
    return std::nullopt;
}

std::optional<std::pair<int32_t, std::string>> AudioDevices::get_default_capture_device() const {
    return first_default(capture_devices);
}

std::optional<std::pair<int32_t, std::string>> AudioDevices::get_default_playback_device() const {
    return first_default(playback_devices);
}

bool AudioDevices::has_device(const std::vector<DeviceRecord>& records, int32_t index, const std::string& name) {
    return index >= 0 && static_cast<std::size_t>(index) < records.size() &&
           records[static_cast<std::size_t>(index)].name == name;
}

bool AudioDevices::has_capture_device(int32_t index, const std::string& name) const {
    return has_device(capture_devices, index, name);
}

bool AudioDevices::has_playback_device(int32_t index, const std::string& name) const {
    return has_device(playback_devices, index, name);
}

bool AudioDevices::start_capture_device(int32_t index) { return start_device(Kind::CAPTURE, index); }

bool AudioDevices::start_playback_device(int32_t index) { return start_device(Kind::PLAYBACK, index); }

bool AudioDevices::start_device(Kind kind, int32_t index) {
    const bool capture = kind == Kind::CAPTURE;
    const char* what = capture ? "capture" : "playback";
    if (!initialised) {
        SPDLOG_ERROR("Cannot start {} device as the audio system context has not been initialised.", what);
        return false;
    }
    if (!processor.has_opus_codecs()) {
        SPDLOG_ERROR("Opus codecs have not been initialised successfully.");
        return false;
    }
    const std::vector<DeviceRecord>& records = capture ? capture_devices : playback_devices;
    const bool valid = index >= 0 && static_cast<std::size_t>(index) < records.size();
    if (!valid && capture) {
        SPDLOG_ERROR("Invalid capture device index: {}. Capture device count: {}", index, records.size());
        return false;
    }
    if (!valid) {
        // The same default that get_default_playback_device reports.
        const auto fallback = get_default_playback_device();
        const int64_t fallback_index = fallback ? fallback->first : static_cast<int64_t>(default_playback_device_index);
        SPDLOG_WARN("Invalid playback device index: {}. Reverting to default: {}", index, fallback_index);
        if (!fallback) {
            SPDLOG_ERROR("Invalid default playback device index: {}", fallback_index);
            return false;
        }
        index = fallback->first;
    }
    const std::string& name = records[static_cast<std::size_t>(index)].name;

    uint32_t& device = capture ? capture_device : playback_device;
    std::string& open_name = capture ? capture_device_name : playback_device_name;
    if (device != 0 && open_name == name) {
        if (capture) {
            SPDLOG_WARN("Capture device is already running.");
        } else {
            SPDLOG_WARN("Playback device is already running.");
        }
        return true;
    }
    close_device(kind);

    SDL_AudioSpec wanted{};
    wanted.freq = SAMPLE_RATE;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = CHANNELS;
    wanted.samples = CALLBACK_FRAMES;
    wanted.callback = capture ? &write_callback : &read_callback;
    wanted.userdata = this;
    if (!capture) {
        // The tone belongs to the playback thread from the open on.
        tone_buffer.resize(std::max<std::size_t>(tone_buffer.size(), CALLBACK_FRAMES));
    }
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts whatever the hardware does to this format.
    const SDL_AudioDeviceID opened = SDL_OpenAudioDevice(name.c_str(), capture ? 1 : 0, &wanted, &obtained, 0);
    if (opened == 0) {
        SPDLOG_ERROR("Failed to initialise {} device. Error: {}", what, SDL_GetError());
        if (capture) {
            processor.reset_activity_levels();
        }
        return false;
    }
    device = opened;
    open_name = name;
    SDL_PauseAudioDevice(opened, 0);
    if (SDL_GetAudioDeviceStatus(opened) != SDL_AUDIO_PLAYING) {
        SPDLOG_ERROR("Failed to start {} device. Error: {}", what, SDL_GetError());
        close_device(kind);
        return false;
    }
    SPDLOG_INFO("Successfully started {} device: {}", what, name);
    return true;
}

void AudioDevices::close_device(Kind kind) {
    uint32_t& device = kind == Kind::CAPTURE ? capture_device : playback_device;
    if (device == 0) {
        return;
    }
    // Returns once a running callback has finished; none runs afterwards.
    SDL_CloseAudioDevice(device);
    device = 0;
    (kind == Kind::CAPTURE ? capture_device_name : playback_device_name).clear();
}

void AudioDevices::stop_capture_device() { close_device(Kind::CAPTURE); }

void AudioDevices::stop_playback_device() { close_device(Kind::PLAYBACK); }

void AudioDevices::stop_all_devices() {
    using_wave_form.store(false);
    stop_capture_device();
    stop_playback_device();
    processor.reset_activity_levels();
    processor.clear();
}

void AudioDevices::shutdown() {
    stop_all_devices();
    if (initialised) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        initialised = false;
    }
}

void AudioDevices::on_capture_data(const int16_t* samples, uint32_t frame_count) {
    if (process_capture.load()) {
        processor.process_capture_data(samples, frame_count);
    }
}

void AudioDevices::on_playback_data(int16_t* output, uint32_t frame_count) {
    std::memset(output, 0, static_cast<std::size_t>(frame_count) * sizeof(int16_t));
    if (using_wave_form.load()) {
        if (tone_buffer.size() < frame_count) {
            tone_buffer.resize(frame_count);
        }
        tone.read(tone_buffer.data(), frame_count);
        processor.process_capture_data(tone_buffer.data(), frame_count);
    }
    processor.process_playback_data(output, frame_count);
}
