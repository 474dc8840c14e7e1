#pragma once

#include <godot_cpp/classes/base_button.hpp>
#include <godot_cpp/classes/ref.hpp>

namespace godot {

class Texture2D;

// A button drawn with textures; it presses, toggles and emits as every button.
class TextureButton : public BaseButton {
    GODOT_STANDIN_ENGINE_CLASS(TextureButton, BaseButton)

public:
    void set_texture_normal(const Ref<Texture2D>& p_texture);
    Ref<Texture2D> get_texture_normal() const;
    void set_texture_pressed(const Ref<Texture2D>& p_texture);
    Ref<Texture2D> get_texture_pressed() const;
    void set_texture_hover(const Ref<Texture2D>& p_texture);
    Ref<Texture2D> get_texture_hover() const;
    void set_texture_disabled(const Ref<Texture2D>& p_texture);
    Ref<Texture2D> get_texture_disabled() const;
    void set_texture_focused(const Ref<Texture2D>& p_texture);
    Ref<Texture2D> get_texture_focused() const;
    void set_ignore_texture_size(bool p_ignore) { ignore_texture_size = p_ignore; }
    bool get_ignore_texture_size() const { return ignore_texture_size; }

protected:
    static void _bind_methods();

private:
    // Texture2D values, held by their base so this header needs only the forward declaration.
    Ref<RefCounted> normal;
    Ref<RefCounted> pressed_texture;
    Ref<RefCounted> hover;
    Ref<RefCounted> disabled_texture;
    Ref<RefCounted> focused;
    bool ignore_texture_size = false;
};

} // namespace godot
