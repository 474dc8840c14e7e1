#include <godot_cpp/classes/missing_node.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/core/memory.hpp>

#include "headless_internal.hpp"
#include "io/scene_text.hpp"

#include <algorithm>
#include <tuple>

namespace godot {

namespace {

// Nodes one instantiation may build, those of the scenes it instances
// included. A scene instancing another several times over, level after level,
// grows exponentially (ten levels of eight make 150 million nodes) and would
// exhaust time and memory long before it finished.
constexpr int64_t MAX_NODES_PER_INSTANTIATION = 100000;

// The instantiation running on this thread; nested scenes count against the
// outermost one.
struct Instantiation {
    int depth = 0;
    int64_t nodes = 0;
    bool over_limit = false;
};
thread_local Instantiation instantiation;

// Counts one more node; false once the limit is passed.
bool reserve_node() {
    if (instantiation.over_limit || ++instantiation.nodes > MAX_NODES_PER_INSTANTIATION) {
        instantiation.over_limit = true;
        return false;
    }
    return true;
}

String where(const internal::SceneData& p_scene, const internal::SceneNodeEntry& p_entry) {
    return p_scene.path + ":" + String::num_int64(p_entry.line);
}

// A node of the class the scene names; a MissingNode when no such class is
// registered, as the engine does for classes of an absent extension.
Node* create_node(const internal::SceneData& p_scene, const internal::SceneNodeEntry& p_entry) {
    internal::ClassInfo* info = internal::find_class(p_entry.type);
    if (info == nullptr) {
        WARN_PRINT(where(p_scene, p_entry) + " - Node '" + String(p_entry.name) + "' of unknown type '" +
                   String(p_entry.type) + "': a MissingNode stands in for it.");
        MissingNode* missing = memnew(MissingNode);
        missing->set_original_class(String(p_entry.type));
        return missing;
    }
    if (!internal::class_inherits(info, Node::get_class_static())) {
        ERR_PRINT(where(p_scene, p_entry) + " - Type '" + String(p_entry.type) + "' of node '" + String(p_entry.name) +
                  "' is not a node.");
        return nullptr;
    }
    Object* object = internal::instantiate_class(p_entry.type);
    Node* node = Object::cast_to<Node>(object);
    if (node == nullptr && object != nullptr) {
        memdelete(object);
    }
    return node;
}

void apply_properties(Node* p_node, const internal::SceneNodeEntry& p_entry,
                      std::vector<std::tuple<Node*, StringName, NodePath>>& r_node_paths) {
    for (const auto& [property, value] : p_entry.properties) {
        const String name(property);
        if (name.begins_with("metadata/")) {
            p_node->set_meta(StringName(name.substr(9)), value);
        } else if (std::find(p_entry.node_paths.begin(), p_entry.node_paths.end(), property) !=
                   p_entry.node_paths.end()) {
            // Node references resolve once the whole tree exists.
            r_node_paths.emplace_back(p_node, property, static_cast<NodePath>(value));
        } else {
            p_node->set(property, value);
        }
    }
    for (const StringName& group : p_entry.groups) {
        p_node->add_to_group(group, true);
    }
}

Node* build(const internal::SceneData& p_scene) {
    Node* root = nullptr;
    std::vector<std::tuple<Node*, StringName, NodePath>> node_paths;
    for (size_t i = 0; i < p_scene.nodes.size(); ++i) {
        const internal::SceneNodeEntry& entry = p_scene.nodes[i];
        Node* parent = nullptr;
        if (i > 0) {
            parent = entry.parent == "." ? root : root->get_node_or_null(NodePath(entry.parent));
            if (parent == nullptr) {
                ERR_PRINT(where(p_scene, entry) + " - Parent '" + entry.parent + "' of node '" + String(entry.name) +
                          "' does not exist: the node is left out.");
                continue;
            }
        }
        Node* node = nullptr;
        bool created = true;
        // Over the node limit nothing of this instantiation is kept.
        auto abandon = [&]() -> Node* {
            if (root != nullptr) {
                memdelete(root);
            }
            return nullptr;
        };
        if (entry.instance.get_type() == Variant::OBJECT) {
            const PackedScene* scene = Object::cast_to<PackedScene>(static_cast<Object*>(entry.instance));
            node = scene != nullptr ? scene->instantiate() : nullptr;
            if (instantiation.over_limit) {
                return abandon();
            }
            if (node == nullptr) {
                ERR_PRINT(where(p_scene, entry) + " - The scene instanced by node '" + String(entry.name) +
                          "' cannot be instantiated.");
            }
        } else if (!entry.type.is_empty()) {
            if (!reserve_node()) {
                return abandon();
            }
            node = create_node(p_scene, entry);
        } else {
            // A node of an instanced scene whose properties this scene changes.
            created = false;
            node = parent->get_node_or_null(NodePath(String(entry.name)));
            if (node == nullptr) {
                ERR_PRINT(where(p_scene, entry) + " - Node '" + String(entry.name) +
                          "' is not in the instanced scene: its properties are left out.");
            }
        }
        if (node == nullptr) {
            if (i == 0) {
                return nullptr;
            }
            continue;
        }
        apply_properties(node, entry, node_paths);
        if (!created) {
            continue;
        }
        node->set_name(String(entry.name));
        if (i == 0) {
            root = node;
            continue;
        }
        parent->add_child(node);
        if (entry.index >= 0 && entry.index < parent->get_child_count() - 1) {
            parent->move_child(node, entry.index);
        }
        node->set_owner(root);
    }
    for (const auto& [node, property, path] : node_paths) {
        node->set(property, node->get_node_or_null(path));
    }
    return root;
}

} // namespace

Node* PackedScene::instantiate(GenEditState) const {
    ERR_FAIL_COND_V_MSG(state == nullptr, nullptr, "Can't instantiate a PackedScene that holds no scene.");
    const bool outermost = instantiation.depth == 0;
    if (outermost) {
        instantiation = Instantiation();
    }
    ++instantiation.depth;
    Node* root = build(*state);
    --instantiation.depth;
    if (instantiation.over_limit) {
        if (outermost) {
            ERR_PRINT(String("Failed to instantiate scene \"") + get_path() + "\": it would build more than " +
                      String::num_int64(MAX_NODES_PER_INSTANTIATION) +
                      " nodes, counting the scenes it instances. Nothing was built.");
        }
        return nullptr;
    }
    ERR_FAIL_COND_V_MSG(root == nullptr, nullptr,
                        String("Failed to instantiate scene state of \"") + get_path() + "\", node count is " +
                            String::num_int64(static_cast<int64_t>(state->nodes.size())) + ".");
    if (!get_path().is_empty()) {
        root->set_scene_file_path(get_path());
    }
    root->notification(Node::NOTIFICATION_SCENE_INSTANTIATED);
    return root;
}

bool PackedScene::can_instantiate() const { return state != nullptr && !state->nodes.empty(); }

void PackedScene::_bind_methods() {
    ClassDB::bind_method(D_METHOD("instantiate", "edit_state"), &PackedScene::instantiate, GEN_EDIT_STATE_DISABLED);
    ClassDB::bind_method(D_METHOD("can_instantiate"), &PackedScene::can_instantiate);
}

} // namespace godot
