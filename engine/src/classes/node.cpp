#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include "headless_internal.hpp"
#include "node_access.hpp"

#include <algorithm>
#include <functional>

namespace godot {

namespace {

// Children may be freed by the callbacks that run over them: walk a list of ids.
std::vector<ObjectID> ids_of(const std::vector<Node*>& p_nodes) {
    std::vector<ObjectID> ids;
    ids.reserve(p_nodes.size());
    for (Node* n : p_nodes) {
        ids.push_back(ObjectID(n->get_instance_id()));
    }
    return ids;
}

Node* alive(ObjectID p_id) { return Object::cast_to<Node>(internal::object_db_get(p_id)); }

// Whether p_node lies below p_ancestor.
bool holds_descendant(const Node* p_ancestor, const Node* p_node) {
    for (const Node* n = p_node ? p_node->get_parent() : nullptr; n != nullptr; n = n->get_parent()) {
        if (n == p_ancestor) {
            return true;
        }
    }
    return false;
}

bool matches_pattern(const String& p_name, const String& p_pattern) {
    // The engine's wildcard match: '*' any run, '?' one character.
    std::function<bool(int64_t, int64_t)> match = [&](int64_t i, int64_t j) -> bool {
        if (j == p_pattern.length()) {
            return i == p_name.length();
        }
        if (p_pattern[j] == U'*') {
            return match(i, j + 1) || (i < p_name.length() && match(i + 1, j));
        }
        if (i == p_name.length()) {
            return false;
        }
        return (p_pattern[j] == U'?' || p_pattern[j] == p_name[i]) && match(i + 1, j + 1);
    };
    return match(0, 0);
}

} // namespace

Node::Node() = default;

Node::~Node() {
    // Normally _predelete has detached the node already; this covers objects
    // destroyed without memdelete.
    if (parent != nullptr) {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        parent = nullptr;
    }
    std::vector<Node*> orphans = std::move(children);
    children.clear();
    for (auto it = orphans.rbegin(); it != orphans.rend(); ++it) {
        (*it)->parent = nullptr;
        memdelete(*it);
    }
}

bool Node::_predelete() {
    Object::_predelete();
    if (parent != nullptr) {
        parent->remove_child(this);
    }
    while (!children.empty()) {
        Node* child = children.back();
        memdelete(child);
    }
    return true;
}

void Node::_enter_tree() {}
void Node::_exit_tree() {}
void Node::_ready() {}
void Node::_process(double) {}
void Node::_physics_process(double) {}
void Node::_input(const Ref<InputEvent>&) {}
void Node::_unhandled_input(const Ref<InputEvent>&) {}
void Node::_shortcut_input(const Ref<InputEvent>&) {}
void Node::_unhandled_key_input(const Ref<InputEvent>&) {}

void Node::set_name(const String& p_name) {
    String valid = p_name.replace("/", "_").replace(":", "_").replace("@", "_").replace("\"", "_").replace("%", "_");
    ERR_FAIL_COND_MSG(valid.is_empty(), "Node name cannot be empty.");
    StringName new_name(valid);
    if (new_name == name) {
        return;
    }
    name = new_name;
    if (parent != nullptr) {
        parent->validate_child_name(this, true);
    }
    if (is_inside_tree()) {
        emit_signal("renamed");
    }
}

void Node::validate_child_name(Node* p_child, bool p_force_readable_name) {
    auto taken = [&](const StringName& p_name) {
        for (Node* c : children) {
            if (c != p_child && c->name == p_name) {
                return true;
            }
        }
        return false;
    };
    if (p_child->name.is_empty()) {
        String base = String("@") + p_child->get_class() + "@";
        for (int64_t n = 2;; ++n) {
            StringName candidate(base + String::num_int64(n));
            if (!taken(candidate)) {
                p_child->name = candidate;
                return;
            }
        }
    }
    if (!taken(p_child->name)) {
        return;
    }
    String base = String(p_child->name);
    if (p_force_readable_name) {
        // Strip a trailing number and count up from it.
        int64_t end = base.length();
        while (end > 0 && base[end - 1] >= U'0' && base[end - 1] <= U'9') {
            --end;
        }
        int64_t n = end < base.length() ? base.substr(end).to_int() : 1;
        String stem = base.left(end);
        for (++n;; ++n) {
            StringName candidate(stem + String::num_int64(n));
            if (!taken(candidate)) {
                p_child->name = candidate;
                return;
            }
        }
    }
    for (int64_t n = 2;; ++n) {
        StringName candidate(String("@") + base + "@" + String::num_int64(n));
        if (!taken(candidate)) {
            p_child->name = candidate;
            return;
        }
    }
}

void Node::add_child(Node* p_node, bool p_force_readable_name, InternalMode p_internal) {
    ERR_FAIL_NULL(p_node);
    ERR_FAIL_COND_MSG(p_node == this, String("Can't add child '") + String(p_node->name) + "' to itself.");
    ERR_FAIL_COND_MSG(p_node->parent != nullptr, String("Can't add child '") + String(p_node->name) + "' to '" +
                                                     String(name) + "', already has a parent '" +
                                                     String(p_node->parent->name) + "'.");
    ERR_FAIL_COND_MSG(holds_descendant(p_node, this),
                      String("Can't add child '") + String(p_node->name) + "' to '" + String(name) +
                          "' as it would result in a cyclic dependency since '" + String(p_node->name) +
                          "' is already a parent of '" + String(name) + "'.");
    ERR_FAIL_COND_MSG(blocked > 0, "Parent node is busy setting up children, `add_child()` failed. Consider using "
                                   "`add_child.call_deferred(child)` instead.");
    validate_child_name(p_node, p_force_readable_name);
    p_node->parent = this;
    // Internal children stay before (front) or after (back) the others.
    p_node->internal_mode = p_internal;
    if (p_internal == INTERNAL_MODE_BACK) {
        children.push_back(p_node);
    } else {
        const size_t at = p_internal == INTERNAL_MODE_FRONT ? internal_count(INTERNAL_MODE_FRONT)
                                                            : children.size() - internal_count(INTERNAL_MODE_BACK);
        children.insert(children.begin() + static_cast<std::ptrdiff_t>(at), p_node);
    }
    p_node->notification(NOTIFICATION_PARENTED);
    if (tree != nullptr) {
        ObjectID child_id(p_node->get_instance_id());
        p_node->propagate_enter_tree(tree);
        if (Node* child = alive(child_id)) {
            if (child->parent == this && child->tree != nullptr) {
                child->propagate_ready();
            }
        }
    }
}

void Node::add_sibling(Node* p_sibling, bool p_force_readable_name) {
    ERR_FAIL_NULL(p_sibling);
    ERR_FAIL_COND_MSG(parent == nullptr, "Can't add sibling to a node without a parent.");
    parent->add_child(p_sibling, p_force_readable_name);
    parent->move_child(p_sibling, get_index() + 1);
}

void Node::remove_child(Node* p_node) {
    ERR_FAIL_NULL(p_node);
    ERR_FAIL_COND_MSG(p_node->parent != this, String("Cannot remove child node '") + String(p_node->name) +
                                                  "' as it is not a child of this node.");
    ERR_FAIL_COND_MSG(blocked > 0, "Parent node is busy adding/removing children, `remove_child()` can't be called "
                                   "at this time. Consider using `remove_child.call_deferred(child)` instead.");
    bool was_inside = p_node->tree != nullptr;
    if (was_inside) {
        p_node->propagate_exit_tree();
    }
    children.erase(std::remove(children.begin(), children.end(), p_node), children.end());
    p_node->parent = nullptr;
    p_node->internal_mode = INTERNAL_MODE_DISABLED;
    p_node->notification(NOTIFICATION_UNPARENTED);
    if (was_inside) {
        p_node->propagate_after_exit_tree();
    }
}

void Node::reparent(Node* p_new_parent, bool) {
    ERR_FAIL_NULL(p_new_parent);
    ERR_FAIL_COND_MSG(parent == nullptr, "Node needs a parent to be reparented.");
    if (p_new_parent == parent) {
        return;
    }
    parent->remove_child(this);
    p_new_parent->add_child(this);
}

size_t Node::internal_count(InternalMode p_mode) const {
    return static_cast<size_t>(std::count_if(children.begin(), children.end(),
                                             [p_mode](const Node* c) { return c->internal_mode == p_mode; }));
}

int32_t Node::get_child_count(bool p_include_internal) const {
    if (p_include_internal) {
        return static_cast<int32_t>(children.size());
    }
    return static_cast<int32_t>(children.size() - internal_count(INTERNAL_MODE_FRONT) -
                                internal_count(INTERNAL_MODE_BACK));
}

Node* Node::get_child(int32_t p_index, bool p_include_internal) const {
    int32_t n = get_child_count(p_include_internal);
    if (p_index < 0) {
        p_index += n;
    }
    ERR_FAIL_INDEX_V(p_index, n, nullptr);
    const size_t first = p_include_internal ? 0 : internal_count(INTERNAL_MODE_FRONT);
    return children[first + static_cast<size_t>(p_index)];
}

TypedArray<Node> Node::get_children(bool p_include_internal) const {
    TypedArray<Node> out;
    for (Node* c : children) {
        if (p_include_internal || c->internal_mode == INTERNAL_MODE_DISABLED) {
            out.push_back(c);
        }
    }
    return out;
}

// Moves a child within its own part of the children: the internal ones at the front or back, or the others.
void Node::move_child(Node* p_child_node, int32_t p_to_index) {
    ERR_FAIL_NULL(p_child_node);
    ERR_FAIL_COND_MSG(p_child_node->parent != this, "Child is not a child of this node.");
    const InternalMode mode = p_child_node->internal_mode;
    const size_t front = internal_count(INTERNAL_MODE_FRONT);
    const size_t first = mode == INTERNAL_MODE_DISABLED ? front
                         : mode == INTERNAL_MODE_FRONT  ? 0
                                                        : children.size() - internal_count(INTERNAL_MODE_BACK);
    int32_t n = static_cast<int32_t>(internal_count(mode));
    if (mode == INTERNAL_MODE_DISABLED) {
        n = get_child_count();
    }
    if (p_to_index < 0) {
        p_to_index += n;
    }
    ERR_FAIL_INDEX(p_to_index, n);
    const int32_t from_index = p_child_node->get_index(true);
    const int32_t to_index = static_cast<int32_t>(first) + p_to_index;
    children.erase(std::remove(children.begin(), children.end(), p_child_node), children.end());
    children.insert(children.begin() + to_index, p_child_node);
    // Every child whose index changed hears of it.
    if (from_index != to_index) {
        for (int32_t i = std::min(from_index, to_index); i <= std::max(from_index, to_index); ++i) {
            children[static_cast<size_t>(i)]->notification(NOTIFICATION_MOVED_IN_PARENT);
        }
    }
}

int32_t Node::get_index(bool p_include_internal) const {
    if (parent == nullptr) {
        return -1;
    }
    auto& s = parent->children;
    const int32_t index = static_cast<int32_t>(std::find(s.begin(), s.end(), this) - s.begin());
    if (p_include_internal || internal_mode != INTERNAL_MODE_DISABLED) {
        return index;
    }
    return index - static_cast<int32_t>(parent->internal_count(INTERNAL_MODE_FRONT));
}

bool Node::is_ancestor_of(Node* p_node) const { return holds_descendant(this, p_node); }

Node* Node::resolve_path(const NodePath& p_path) const {
    const Node* current = this;
    int64_t first = 0;
    if (p_path.is_absolute()) {
        if (tree == nullptr) {
            return nullptr;
        }
        current = static_cast<const Node*>(tree->get_root());
        if (current == nullptr || p_path.get_name_count() == 0 || p_path.get_name(0) != current->name) {
            return nullptr;
        }
        first = 1;
    }
    for (int64_t i = first; i < p_path.get_name_count() && current != nullptr; ++i) {
        StringName part = p_path.get_name(i);
        if (part == StringName(".")) {
            continue;
        }
        if (part == StringName("..")) {
            current = current->parent;
            continue;
        }
        const Node* next = nullptr;
        for (Node* c : current->children) {
            if (c->name == part) {
                next = c;
                break;
            }
        }
        current = next;
    }
    return const_cast<Node*>(current);
}

Node* Node::get_node_internal(const NodePath& p_path) const {
    Node* found = resolve_path(p_path);
    if (found == nullptr) {
        if (p_path.is_absolute() && tree == nullptr) {
            ERR_PRINT(String("Can't use get_node() with absolute paths from outside the active scene tree."));
        } else {
            // Outside the tree the engine describes the node by its name, or its class.
            const String description = tree ? String(get_path()) : (name.is_empty() ? get_class() : String(name));
            ERR_PRINT(String("Node not found: \"") + String(p_path) + "\" (relative to \"" + description + "\").");
        }
    }
    return found;
}

bool Node::has_node(const NodePath& p_path) const { return resolve_path(p_path) != nullptr; }

Node* Node::get_node_or_null(const NodePath& p_path) const { return resolve_path(p_path); }

Node* Node::find_child(const String& p_pattern, bool p_recursive, bool p_owned) const {
    for (Node* c : children) {
        if ((!p_owned || c->get_owner() != nullptr) && matches_pattern(String(c->name), p_pattern)) {
            return c;
        }
    }
    if (p_recursive) {
        for (Node* c : children) {
            if (Node* found = c->find_child(p_pattern, true, p_owned)) {
                return found;
            }
        }
    }
    return nullptr;
}

NodePath Node::get_path() const {
    ERR_FAIL_COND_V_MSG(tree == nullptr, NodePath(), "Cannot get path of node as it is not in a scene tree.");
    String path;
    for (const Node* n = this; n != nullptr; n = n->parent) {
        path = String("/") + String(n->name) + path;
    }
    return NodePath(path);
}

NodePath Node::get_path_to(Node* p_node, bool) const {
    ERR_FAIL_NULL_V(p_node, NodePath());
    std::vector<const Node*> mine, theirs;
    for (const Node* n = this; n; n = n->parent) {
        mine.push_back(n);
    }
    for (const Node* n = p_node; n; n = n->parent) {
        theirs.push_back(n);
    }
    const Node* common = nullptr;
    for (const Node* a : mine) {
        if (std::find(theirs.begin(), theirs.end(), a) != theirs.end()) {
            common = a;
            break;
        }
    }
    ERR_FAIL_NULL_V(common, NodePath());
    String path;
    for (const Node* n = this; n != common; n = n->parent) {
        path += path.is_empty() ? ".." : "/..";
    }
    std::vector<const Node*> down;
    for (const Node* n = p_node; n != common; n = n->parent) {
        down.push_back(n);
    }
    for (auto it = down.rbegin(); it != down.rend(); ++it) {
        if (!path.is_empty()) {
            path += "/";
        }
        path += String((*it)->name);
    }
    return NodePath(path.is_empty() ? String(".") : path);
}

void Node::set_owner(Node* p_owner) {
    if (p_owner != nullptr) {
        ERR_FAIL_COND_MSG(!holds_descendant(p_owner, this), "Invalid owner. Owner must be an ancestor in the tree.");
    }
    owner = p_owner;
}

Node* Node::get_owner() const {
    if (owner == nullptr) {
        return nullptr;
    }
    return alive(ObjectID(owner->get_instance_id())) == owner && holds_descendant(owner, this) ? owner : nullptr;
}

SceneTree* Node::get_tree() const {
    ERR_FAIL_COND_V_MSG(tree == nullptr, nullptr,
                        "Parameter \"data.tree\" is null. The node must be inside the scene tree to get it.");
    return tree;
}

Viewport* Node::get_viewport() const {
    for (const Node* n = this; n != nullptr; n = n->parent) {
        if (auto* v = Object::cast_to<Viewport>(const_cast<Node*>(n))) {
            return v;
        }
    }
    return nullptr;
}

Window* Node::get_window() const {
    for (const Node* n = parent; n != nullptr; n = n->parent) {
        if (auto* w = Object::cast_to<Window>(const_cast<Node*>(n))) {
            return w;
        }
    }
    return nullptr;
}

void Node::queue_free() {
    SceneTree* t = internal::runtime().tree;
    ERR_FAIL_COND_MSG(t == nullptr, "Can't queue_free a node without a scene tree.");
    if (queued_for_deletion) {
        return;
    }
    t->queue_delete(this);
}

double Node::get_process_delta_time() const { return internal::runtime().last_process_delta; }
double Node::get_physics_process_delta_time() const { return internal::runtime().physics_step(); }

void Node::add_to_group(const StringName& p_group, bool) {
    if (!is_in_group(p_group)) {
        groups.push_back(p_group);
    }
}

void Node::remove_from_group(const StringName& p_group) {
    groups.erase(std::remove(groups.begin(), groups.end(), p_group), groups.end());
}

bool Node::is_in_group(const StringName& p_group) const {
    return std::find(groups.begin(), groups.end(), p_group) != groups.end();
}

void Node::propagate_enter_tree(SceneTree* p_tree) {
    tree = p_tree;
    depth = parent ? parent->depth + 1 : 1;
    ObjectID self(get_instance_id());
    _internal_enter_tree();
    notification(NOTIFICATION_ENTER_TREE);
    _enter_tree();
    if (alive(self) != this) {
        return;
    }
    emit_signal("tree_entered");
    tree->emit_signal("node_added", this);
    if (parent != nullptr) {
        parent->emit_signal("child_entered_tree", this);
    }
    blocked++;
    for (ObjectID id : ids_of(children)) {
        if (Node* c = alive(id)) {
            if (c->parent == this) {
                c->propagate_enter_tree(p_tree);
            }
        }
    }
    blocked--;
}

void Node::propagate_ready() {
    ready_notified = true;
    ObjectID self(get_instance_id());
    blocked++;
    for (ObjectID id : ids_of(children)) {
        if (Node* c = alive(id)) {
            if (c->parent == this && c->tree != nullptr) {
                c->propagate_ready();
            }
        }
    }
    blocked--;
    if (alive(self) != this) {
        return;
    }
    notification(NOTIFICATION_POST_ENTER_TREE);
    if (ready_first) {
        ready_first = false;
        // Processing callbacks that the class implements switch on by themselves.
        if (const internal::ClassInfo* info = internal::class_of(this)) {
            const internal::ClassRegistration& r = info->registration;
            if (r.overrides_process) {
                set_process(true);
            }
            if (r.overrides_physics_process) {
                set_physics_process(true);
            }
            if (r.overrides_input) {
                set_process_input(true);
            }
            if (r.overrides_unhandled_input) {
                set_process_unhandled_input(true);
            }
            if (r.overrides_shortcut_input) {
                set_process_shortcut_input(true);
            }
            if (r.overrides_unhandled_key_input) {
                set_process_unhandled_key_input(true);
            }
        }
        _internal_ready();
        notification(NOTIFICATION_READY);
        _ready();
        if (alive(self) != this) {
            return;
        }
        emit_signal("ready");
    }
}

void Node::propagate_exit_tree() {
    ObjectID self(get_instance_id());
    blocked++;
    std::vector<ObjectID> ids = ids_of(children);
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        if (Node* c = alive(*it)) {
            if (c->parent == this && c->tree != nullptr) {
                c->propagate_exit_tree();
            }
        }
    }
    blocked--;
    _exit_tree();
    if (alive(self) != this) {
        return;
    }
    emit_signal("tree_exiting");
    notification(NOTIFICATION_EXIT_TREE, true);
    _internal_exit_tree();
    if (tree != nullptr) {
        internal::SceneTreeAccess::node_removed(tree, this);
        tree->emit_signal("node_removed", this);
    }
    if (parent != nullptr) {
        parent->emit_signal("child_exiting_tree", this);
    }
    ready_notified = false;
    tree = nullptr;
    depth = -1;
}

void Node::propagate_after_exit_tree() {
    blocked++;
    std::vector<ObjectID> ids = ids_of(children);
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        if (Node* c = alive(*it)) {
            c->propagate_after_exit_tree();
        }
    }
    blocked--;
    emit_signal("tree_exited");
}

void Node::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_name", "name"), &Node::set_name);
    ClassDB::bind_method(D_METHOD("get_name"), &Node::get_name);
    ClassDB::bind_method(D_METHOD("add_child", "node", "force_readable_name", "internal"), &Node::add_child, false,
                         INTERNAL_MODE_DISABLED);
    ClassDB::bind_method(D_METHOD("remove_child", "node"), &Node::remove_child);
    ClassDB::bind_method(D_METHOD("get_child_count", "include_internal"), &Node::get_child_count, false);
    ClassDB::bind_method(D_METHOD("get_child", "idx", "include_internal"), &Node::get_child, false);
    ClassDB::bind_method(D_METHOD("get_parent"), &Node::get_parent);
    ClassDB::bind_method(D_METHOD("has_node", "path"), &Node::has_node);
    ClassDB::bind_method(D_METHOD("get_node_or_null", "path"), &Node::get_node_or_null);
    ClassDB::bind_method(D_METHOD("is_inside_tree"), &Node::is_inside_tree);
    ClassDB::bind_method(D_METHOD("get_path"), &Node::get_path);
    ClassDB::bind_method(D_METHOD("queue_free"), &Node::queue_free);
    ClassDB::bind_method(D_METHOD("set_process", "enable"), &Node::set_process);
    ClassDB::bind_method(D_METHOD("is_processing"), &Node::is_processing);
    ClassDB::bind_method(D_METHOD("set_physics_process", "enable"), &Node::set_physics_process);
    ClassDB::bind_method(D_METHOD("is_physics_processing"), &Node::is_physics_processing);
    ClassDB::bind_method(D_METHOD("set_process_input", "enable"), &Node::set_process_input);
    ClassDB::bind_method(D_METHOD("set_process_mode", "mode"), &Node::set_process_mode);
    ClassDB::bind_method(D_METHOD("get_process_mode"), &Node::get_process_mode);
    ClassDB::bind_method(D_METHOD("set_owner", "owner"), &Node::set_owner);
    ClassDB::bind_method(D_METHOD("get_owner"), &Node::get_owner);
    ClassDB::bind_method(D_METHOD("set_scene_file_path", "scene_file_path"), &Node::set_scene_file_path);
    ClassDB::bind_method(D_METHOD("get_scene_file_path"), &Node::get_scene_file_path);
    ClassDB::add_property("Node", PropertyInfo(Variant::STRING_NAME, "name"), "set_name", "get_name");
    ClassDB::add_property("Node", PropertyInfo(Variant::INT, "process_mode"), "set_process_mode", "get_process_mode");
    ClassDB::add_property("Node", PropertyInfo(Variant::STRING, "scene_file_path"), "set_scene_file_path",
                          "get_scene_file_path");
    ClassDB::add_property("Node", PropertyInfo(Variant::OBJECT, "owner"), "set_owner", "get_owner");
    ClassDB::add_signal("Node", MethodInfo("ready"));
    ClassDB::add_signal("Node", MethodInfo("renamed"));
    ClassDB::add_signal("Node", MethodInfo("tree_entered"));
    ClassDB::add_signal("Node", MethodInfo("tree_exiting"));
    ClassDB::add_signal("Node", MethodInfo("tree_exited"));
    ClassDB::add_signal("Node", MethodInfo("child_entered_tree", PropertyInfo(Variant::OBJECT, "node")));
    ClassDB::add_signal("Node", MethodInfo("child_exiting_tree", PropertyInfo(Variant::OBJECT, "node")));
}

} // namespace godot
