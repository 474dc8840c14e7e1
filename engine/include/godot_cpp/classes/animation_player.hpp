#pragma once

#include <godot_cpp/classes/animation_mixer.hpp>

namespace godot {

// Plays one animation at a time on its clock: position, looping, the end of a
// non-looping animation ("animation_finished"). Tracks are not evaluated.
class AnimationPlayer : public AnimationMixer {
    GODOT_STANDIN_ENGINE_CLASS(AnimationPlayer, AnimationMixer)

public:
    // Playing the animation that is already playing continues it; one that
    // stopped at its end starts over; another one starts from its beginning.
    void play(const StringName& p_name = StringName(), double p_custom_blend = -1, float p_custom_speed = 1.0,
              bool p_from_end = false);
    void pause();
    void stop(bool p_keep_state = false);
    bool is_playing() const { return playing; }
    // The animation playing, "" when none plays.
    void set_current_animation(const String& p_animation);
    String get_current_animation() const;
    // The animation last played, even when stopped.
    void set_assigned_animation(const String& p_animation);
    String get_assigned_animation() const { return assigned; }
    void set_autoplay(const String& p_name) { autoplay = p_name; }
    String get_autoplay() const { return autoplay; }
    void set_speed_scale(double p_speed) { speed_scale = p_speed; }
    double get_speed_scale() const { return speed_scale; }
    double get_playing_speed() const { return speed_scale * custom_speed; }
    double get_current_animation_position() const;
    double get_current_animation_length() const;
    void seek(double p_seconds, bool p_update = false, bool p_update_only = false);

protected:
    static void _bind_methods();
    void _internal_ready() override;
    void _advance_clock(double p_delta) override;

private:
    String assigned;
    String autoplay;
    double position = 0;
    double speed_scale = 1.0;
    double custom_speed = 1.0; // of the current play()
    bool playing = false;
    bool started = false;     // play() ran since the last tick: the first tick keeps the position
    bool has_current = false; // an animation is set to play or resume (not after stop())
};

} // namespace godot
