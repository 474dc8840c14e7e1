#pragma once

#include <godot_cpp/classes/node.hpp>

#include <string>
#include <vector>

namespace ui_test {

// Records the scene file of every node the tree gains directly under /root, so
// a test sees the loading screen pass even when it comes and goes in one frame.
// Main thread only.
class SceneRecorder : public godot::Node {
    GDCLASS(SceneRecorder, godot::Node)

public:
    // Registers the class once per process and connects a new recorder to the tree.
    // Registers the class, as the engine does, before any threaded load can read the class list: call it before
    // the screens start loading.
    static void register_once();
    static SceneRecorder* listen();

    void on_node_added(godot::Node* node);

    std::vector<std::string> scenes;

protected:
    static void _bind_methods();
};

} // namespace ui_test
