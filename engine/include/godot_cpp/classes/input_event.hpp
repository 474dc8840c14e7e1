#pragma once

#include <godot_cpp/classes/resource.hpp>

namespace godot {

class InputEvent : public Resource {
    GODOT_STANDIN_ENGINE_CLASS(InputEvent, Resource)

public:
    static constexpr int DEVICE_ID_EMULATION = -1;

    int32_t get_device() const { return device; }
    void set_device(int32_t p_device) { device = p_device; }

    bool is_action(const StringName& p_action, bool p_exact_match = false) const;
    bool is_action_pressed(const StringName& p_action, bool p_allow_echo = false, bool p_exact_match = false) const;
    bool is_action_released(const StringName& p_action, bool p_exact_match = false) const;
    float get_action_strength(const StringName& p_action, bool p_exact_match = false) const;
    bool is_canceled() const { return canceled; }
    void set_canceled(bool p_canceled) { canceled = p_canceled; }

    virtual bool is_pressed() const { return false; }
    bool is_released() const { return !is_pressed() && !is_canceled(); }
    virtual bool is_echo() const { return false; }
    virtual String as_text() const { return String(); }

protected:
    static void _bind_methods();

private:
    int32_t device = 0;
    bool canceled = false;
};

} // namespace godot
