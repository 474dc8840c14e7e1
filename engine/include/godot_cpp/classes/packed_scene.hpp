#pragma once

#include <godot_cpp/classes/resource.hpp>

#include <memory>

namespace godot {

class Node;

namespace internal {
struct SceneData;
struct PackedSceneAccess;
} // namespace internal

// A scene loaded from a text scene file, ready to be instanced as a node tree.
class PackedScene : public Resource {
    GODOT_STANDIN_ENGINE_CLASS(PackedScene, Resource)
    friend struct internal::PackedSceneAccess;

public:
    enum GenEditState {
        GEN_EDIT_STATE_DISABLED = 0,
        GEN_EDIT_STATE_INSTANCE = 1,
        GEN_EDIT_STATE_MAIN = 2,
        GEN_EDIT_STATE_MAIN_INHERITED = 3,
    };

    // Builds the scene's node tree (not added anywhere); null when it cannot.
    Node* instantiate(GenEditState p_edit_state = GEN_EDIT_STATE_DISABLED) const;
    bool can_instantiate() const;

protected:
    static void _bind_methods();

private:
    std::shared_ptr<const internal::SceneData> state;
};

} // namespace godot
