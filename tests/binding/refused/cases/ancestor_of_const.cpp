// The binding layer's Node methods take Node*, not const Node*.
#include <godot_cpp/classes/node.hpp>

bool holds(godot::Node* root, const godot::Node* node) {
#ifdef REFUSED
    return root->is_ancestor_of(node);
#else
    return root->is_ancestor_of(const_cast<godot::Node*>(node));
#endif
}
