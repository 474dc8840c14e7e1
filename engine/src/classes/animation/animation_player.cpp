#include <godot_cpp/classes/animation.hpp>
#include <godot_cpp/classes/animation_player.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/core/math.hpp>

#include "headless_internal.hpp"

#include <cmath>

namespace godot {

namespace {

double fposmod(double p_x, double p_y) {
    double value = std::fmod(p_x, p_y);
    if ((value < 0 && p_y > 0) || (value > 0 && p_y < 0)) {
        value += p_y;
    }
    return value;
}

// Back and forth over [0, p_length].
double pingpong(double p_value, double p_length) {
    if (p_length == 0) {
        return 0;
    }
    const double x = (p_value - p_length) / (p_length * 2.0);
    return std::fabs((x - std::floor(x)) * p_length * 2.0 - p_length);
}

} // namespace

void AnimationPlayer::play(const StringName& p_name, double, float p_custom_speed, bool p_from_end) {
    const String name = String(p_name).is_empty() ? assigned : String(p_name);
    Ref<Animation> animation = find_animation(StringName(name));
    ERR_FAIL_COND_MSG(animation.is_null(), String("Animation not found: ") + name + ".");
    const double length = animation->get_length();
    custom_speed = p_custom_speed;
    has_current = true;
    if (assigned != name) {
        position = p_from_end ? length : 0;
        assigned = name;
    } else if (p_from_end && Math::is_zero_approx(position)) {
        position = length;
    } else if (!p_from_end && Math::is_equal_approx(position, length)) {
        // It stopped at its end: it starts over.
        position = 0;
    } else if (playing) {
        // Already playing: it goes on from where it is.
        return;
    }
    started = true;
    playing = true;
    emit_signal("animation_started", StringName(assigned));
}

void AnimationPlayer::pause() { playing = false; }

void AnimationPlayer::stop(bool) {
    position = 0;
    custom_speed = 1.0;
    has_current = false;
    playing = false;
}

void AnimationPlayer::set_current_animation(const String& p_animation) {
    if (p_animation == "[stop]" || p_animation.is_empty()) {
        stop();
    } else if (!playing) {
        play(StringName(p_animation));
    } else if (assigned != p_animation) {
        const float speed = static_cast<float>(custom_speed);
        play(StringName(p_animation), -1, speed, std::signbit(speed));
    }
}

String AnimationPlayer::get_current_animation() const { return playing ? assigned : String(); }

void AnimationPlayer::set_assigned_animation(const String& p_animation) {
    if (playing) {
        play(StringName(p_animation));
        return;
    }
    ERR_FAIL_COND_MSG(!has_animation(StringName(p_animation)), String("Animation not found: ") + p_animation + ".");
    position = 0;
    has_current = true;
    assigned = p_animation;
}

double AnimationPlayer::get_current_animation_position() const {
    ERR_FAIL_COND_V_MSG(!has_current, 0, "AnimationPlayer has no current animation.");
    return position;
}

double AnimationPlayer::get_current_animation_length() const {
    ERR_FAIL_COND_V_MSG(!has_current, 0, "AnimationPlayer has no current animation.");
    Ref<Animation> animation = find_animation(StringName(assigned));
    return animation.is_valid() ? animation->get_length() : 0.0;
}

void AnimationPlayer::seek(double p_seconds, bool, bool) {
    if (!is_active()) {
        return;
    }
    if (!has_current) {
        if (assigned.is_empty() || !has_animation(StringName(assigned))) {
            return;
        }
        has_current = true;
    }
    position = p_seconds;
}

void AnimationPlayer::_internal_ready() {
    if (!internal::runtime().editor_hint.load() && !autoplay.is_empty() && has_animation(StringName(autoplay))) {
        play(StringName(autoplay));
    }
}

void AnimationPlayer::_advance_clock(double p_delta) {
    if (!playing) {
        return;
    }
    Ref<Animation> animation = find_animation(StringName(assigned));
    if (animation.is_null()) {
        // Its library went away while it played.
        stop();
        return;
    }
    const double speed = speed_scale * custom_speed;
    const bool backwards = std::signbit(speed);
    // The tick after play() keeps the position it started from.
    const double delta = started ? 0.0 : p_delta * speed;
    started = false;
    const double length = animation->get_length();
    double next = position + delta;
    bool end_reached = false;
    bool end_notify = false;
    switch (animation->get_loop_mode()) {
    case Animation::LOOP_NONE:
        next = next < 0 ? 0 : (next > length ? length : next);
        if (!backwards && position <= length && next == length) {
            end_reached = true;
            end_notify = position < length;
        }
        if (backwards && position >= 0 && next == 0) {
            end_reached = true;
            end_notify = position > 0;
        }
        break;
    case Animation::LOOP_LINEAR:
        next = fposmod(next, length);
        break;
    case Animation::LOOP_PINGPONG:
        if (static_cast<int64_t>(std::floor(std::fabs(next - position) / length)) % 2 == 0 &&
            ((next < 0 && position >= 0) || (next > length && position <= length))) {
            custom_speed = -custom_speed;
        }
        next = pingpong(next, length);
        break;
    }
    position = next;
    if (end_reached) {
        playing = false;
        if (end_notify) {
            emit_signal("animation_finished", StringName(assigned));
        }
    }
}

void AnimationPlayer::_bind_methods() {
    ClassDB::bind_method(D_METHOD("play", "name", "custom_blend", "custom_speed", "from_end"), &AnimationPlayer::play,
                         StringName(), -1, 1.0, false);
    ClassDB::bind_method(D_METHOD("pause"), &AnimationPlayer::pause);
    ClassDB::bind_method(D_METHOD("stop", "keep_state"), &AnimationPlayer::stop, false);
    ClassDB::bind_method(D_METHOD("is_playing"), &AnimationPlayer::is_playing);
    ClassDB::bind_method(D_METHOD("set_current_animation", "animation"), &AnimationPlayer::set_current_animation);
    ClassDB::bind_method(D_METHOD("get_current_animation"), &AnimationPlayer::get_current_animation);
    ClassDB::bind_method(D_METHOD("set_assigned_animation", "animation"), &AnimationPlayer::set_assigned_animation);
    ClassDB::bind_method(D_METHOD("get_assigned_animation"), &AnimationPlayer::get_assigned_animation);
    ClassDB::bind_method(D_METHOD("set_autoplay", "name"), &AnimationPlayer::set_autoplay);
    ClassDB::bind_method(D_METHOD("get_autoplay"), &AnimationPlayer::get_autoplay);
    ClassDB::bind_method(D_METHOD("set_speed_scale", "speed"), &AnimationPlayer::set_speed_scale);
    ClassDB::bind_method(D_METHOD("get_speed_scale"), &AnimationPlayer::get_speed_scale);
    ClassDB::bind_method(D_METHOD("get_playing_speed"), &AnimationPlayer::get_playing_speed);
    ClassDB::bind_method(D_METHOD("get_current_animation_position"), &AnimationPlayer::get_current_animation_position);
    ClassDB::bind_method(D_METHOD("get_current_animation_length"), &AnimationPlayer::get_current_animation_length);
    ClassDB::bind_method(D_METHOD("seek", "seconds", "update", "update_only"), &AnimationPlayer::seek, false, false);
    ClassDB::add_property("AnimationPlayer", PropertyInfo(Variant::STRING_NAME, "current_animation"),
                          "set_current_animation", "get_current_animation");
    ClassDB::add_property("AnimationPlayer", PropertyInfo(Variant::STRING_NAME, "assigned_animation"),
                          "set_assigned_animation", "get_assigned_animation");
    ClassDB::add_property("AnimationPlayer", PropertyInfo(Variant::STRING_NAME, "autoplay"), "set_autoplay",
                          "get_autoplay");
    ClassDB::add_property("AnimationPlayer", PropertyInfo(Variant::FLOAT, "speed_scale"), "set_speed_scale",
                          "get_speed_scale");
}

} // namespace godot
