// An extension class that overrides a virtual taking Ref<InputEvent> needs
// InputEvent's definition where the class is declared: the class macro
// instantiates the engine's call wrapper of the override there.
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>

#ifndef REFUSED
#include <godot_cpp/classes/input_event.hpp>
#endif

class KeyWatcher : public godot::Node {
    GDCLASS(KeyWatcher, godot::Node)

public:
    void _input(const godot::Ref<godot::InputEvent>& event) override;

protected:
    static void _bind_methods() {}
};
