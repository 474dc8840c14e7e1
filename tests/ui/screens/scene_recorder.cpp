/*
 * Records, in arrival order, the scene file path of each node added directly under the root, by
 * connecting a new SceneRecorder to the tree's node_added signal. listen registers the class
 * first, since the Callable names the bound on_node_added. The caller owns the returned recorder
 * and deletes it.
 */
#include "scene_recorder.hpp"

#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/callable.hpp>

#include <headless/runtime.hpp>

namespace ui_test {

// The function-local static runs the registration lambda only on the first call.
void SceneRecorder::register_once() {
    static const bool registered = [] {
        godot::ClassDB::register_class<SceneRecorder>();
        return true;
    }();
    (void)registered;
}

SceneRecorder* SceneRecorder::listen() {
    register_once();
    auto* recorder = memnew(SceneRecorder);
    headless::tree()->connect("node_added", godot::Callable(recorder, "on_node_added"));
    return recorder;
}

void SceneRecorder::on_node_added(godot::Node* node) {
    // Nodes deeper than the root's children are skipped, so a scene's own subtree is not listed.
    if (node != nullptr && node->get_parent() == headless::root()) {
        scenes.emplace_back(node->get_scene_file_path().utf8().get_data());
    }
}

void SceneRecorder::_bind_methods() {
    godot::ClassDB::bind_method(godot::D_METHOD("on_node_added", "node"), &SceneRecorder::on_node_added);
}

} // namespace ui_test
