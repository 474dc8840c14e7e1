#pragma once

#include <godot_cpp/variant/string_name.hpp>

#include <vector>

namespace godot {

// A path to a node ("/root/Player", "../Label", "Child/Grandchild") with
// optional property subnames after ':'.
class NodePath {
public:
    NodePath() = default;
    NodePath(const String& p_path);
    NodePath(const char* p_latin1) : NodePath(String(p_latin1)) {}
    NodePath(const StringName& p_name) : NodePath(String(p_name)) {}

    bool is_absolute() const { return absolute; }
    bool is_empty() const { return names.empty() && subnames.empty(); }
    int64_t get_name_count() const { return static_cast<int64_t>(names.size()); }
    StringName get_name(int64_t p_index) const;
    int64_t get_subname_count() const { return static_cast<int64_t>(subnames.size()); }
    StringName get_subname(int64_t p_index) const;
    StringName get_concatenated_names() const;
    StringName get_concatenated_subnames() const;

    bool operator==(const NodePath& p_other) const;
    bool operator!=(const NodePath& p_other) const { return !(*this == p_other); }

private:
    friend class String;
    std::vector<StringName> names;
    std::vector<StringName> subnames;
    bool absolute = false;
};

} // namespace godot
