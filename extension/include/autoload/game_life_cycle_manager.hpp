#pragma once

#include <godot_cpp/classes/node.hpp>

// An autoload node with no state or behaviour of its own.
class GameLifeCycleManager : public godot::Node {
    GDCLASS(GameLifeCycleManager, godot::Node)

public:
    void _ready() override;

protected:
    static void _bind_methods();
};
