#include "io/scene_text.hpp"

#include <godot_cpp/classes/missing_resource.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>

#include "headless_internal.hpp"
#include "io/variant_text.hpp"
#include "resource_internal.hpp"

#include <map>
#include <set>

namespace godot::internal {

namespace {

String quoted(const String& p_text) { return String("'") + p_text + "'"; }

// The text of a field that must be a string (or, for ids, a number).
bool text_field(const VariantTextReader::Tag& p_tag, const char* p_name, bool p_required, String& r_value,
                String& r_error) {
    const Variant* v = p_tag.field(p_name);
    if (v == nullptr) {
        if (p_required) r_error = String("[") + p_tag.name + "] needs a field '" + p_name + "'";
        return !p_required;
    }
    if (v->get_type() != Variant::STRING && v->get_type() != Variant::INT) {
        r_error = String("Field '") + p_name + "' of [" + p_tag.name + "] must be a string";
        return false;
    }
    r_value = v->stringify();
    return true;
}

// Scenes of the project refer to each other by res:// path; a relative path is
// taken from the referring scene's folder.
String dependency_path(const String& p_scene_path, const String& p_path) {
    if (p_path.find("://") >= 0 || p_path.begins_with("/")) return p_path;
    return p_scene_path.get_base_dir().path_join(p_path);
}

std::vector<StringName> names_of(const Variant& p_list) {
    std::vector<StringName> out;
    Array items = p_list;
    for (int64_t i = 0; i < items.size(); ++i) out.push_back(StringName(items[i].stringify()));
    return out;
}

} // namespace

bool read_text_scene(const String& p_path, const String& p_text, ResourceLoader::CacheMode p_dependency_mode,
                     SceneData& r_scene, String& r_error, const std::function<void(float)>& p_progress) {
    VariantTextReader reader(p_text);
    std::map<String, Variant> ext_resources;
    std::map<String, Variant> sub_resources;
    reader.set_resource_resolver([&](const String& p_kind, const String& p_id, Variant& r_value, String& r_err) {
        const auto& table = p_kind == "ExtResource" ? ext_resources : sub_resources;
        auto it = table.find(p_id);
        if (it == table.end()) {
            r_err = p_kind + " " + quoted(p_id) + " is not defined before its use";
            return false;
        }
        r_value = it->second;
        return true;
    });

    auto fail = [&](int p_line, const String& p_message) {
        r_error = p_path + ":" + String::num_int64(p_line) + " - Parse Error: " + p_message;
        return false;
    };

    VariantTextReader::Entry kind;
    VariantTextReader::Tag tag;
    String key, error;
    Variant value;
    if (!reader.next_entry(kind, tag, key, value, error)) return fail(reader.get_line(), error);
    if (kind != VariantTextReader::Entry::TAG || tag.name != "gd_scene") {
        return fail(kind == VariantTextReader::Entry::TAG ? tag.line : reader.get_line(),
                    "Expected '[gd_scene]' at the start of a scene file");
    }
    const Variant* format = tag.field("format");
    if (format == nullptr || format->get_type() != Variant::INT || static_cast<int64_t>(*format) != 3) {
        return fail(tag.line, "Unsupported scene format: only format=3 is read");
    }
    const Variant* steps_field = tag.field("load_steps");
    const int64_t load_steps = steps_field != nullptr ? std::max<int64_t>(1, static_cast<int64_t>(*steps_field)) : 1;
    int64_t steps_done = 0;
    auto step_done = [&]() {
        ++steps_done;
        if (p_progress) p_progress(static_cast<float>(std::min(steps_done, load_steps)) / static_cast<float>(load_steps));
    };

    r_scene = SceneData();
    r_scene.path = p_path;
    enum class Section { NONE, SUB_RESOURCE, NODE } section = Section::NONE;
    Ref<Resource> current_sub_resource;
    std::set<String> node_paths;       // of every node, from the root ("." is the root)
    std::set<String> instanced_paths;  // nodes that instance a scene
    auto inside_instance = [&](const String& p_path) {
        for (const String& instanced : instanced_paths) {
            if (p_path == instanced || p_path.begins_with(instanced == "." ? String() : instanced + "/")) return true;
        }
        return false;
    };

    while (true) {
        if (!reader.next_entry(kind, tag, key, value, error)) return fail(reader.get_line(), error);
        if (kind == VariantTextReader::Entry::END) break;

        if (kind == VariantTextReader::Entry::ASSIGNMENT) {
            if (section == Section::SUB_RESOURCE) {
                if (key.begins_with("metadata/")) current_sub_resource->set_meta(StringName(key.substr(9)), value);
                else current_sub_resource->set(StringName(key), value);
            } else if (section == Section::NODE) {
                r_scene.nodes.back().properties.emplace_back(StringName(key), value);
            } else {
                return fail(reader.get_line(), String("Property ") + quoted(key) +
                                                   " outside of a [node] or [sub_resource] section");
            }
            continue;
        }

        if (tag.name == "ext_resource") {
            section = Section::NONE;
            String path, id, type;
            if (!text_field(tag, "path", true, path, error) || !text_field(tag, "id", true, id, error) ||
                !text_field(tag, "type", false, type, error)) {
                return fail(tag.line, error);
            }
            if (ext_resources.count(id) != 0) return fail(tag.line, String("Duplicate ext_resource id ") + quoted(id));
            String dependency = dependency_path(p_path, path);
            Ref<Resource> resource = load_resource(dependency, type, p_dependency_mode);
            if (resource.is_null()) return fail(tag.line, String("Can't load dependency: ") + dependency);
            ext_resources[id] = Variant(resource.ptr());
            step_done();
        } else if (tag.name == "sub_resource") {
            String type, id;
            if (!text_field(tag, "type", true, type, error) || !text_field(tag, "id", true, id, error)) {
                return fail(tag.line, error);
            }
            if (sub_resources.count(id) != 0) return fail(tag.line, String("Duplicate sub_resource id ") + quoted(id));
            ClassInfo* info = find_class(StringName(type));
            if (info != nullptr && !class_inherits(info, Resource::get_class_static())) {
                return fail(tag.line, String("Sub-resource type ") + quoted(type) + " is not a resource");
            }
            if (info == nullptr) {
                Ref<MissingResource> missing;
                missing.instantiate();
                missing->set_original_class(type);
                current_sub_resource = missing;
                WARN_PRINT(p_path + ":" + String::num_int64(tag.line) + " - Sub-resource of unknown type " +
                           quoted(type) + ": a MissingResource stands in for it.");
            } else {
                current_sub_resource = Ref<Resource>(Object::cast_to<Resource>(instantiate_class(StringName(type))));
                if (current_sub_resource.is_null()) {
                    return fail(tag.line, String("Can't create a sub-resource of type ") + quoted(type));
                }
            }
            sub_resources[id] = Variant(current_sub_resource.ptr());
            section = Section::SUB_RESOURCE;
            step_done();
        } else if (tag.name == "node") {
            SceneNodeEntry entry;
            entry.line = tag.line;
            String name, type, parent;
            if (!text_field(tag, "name", true, name, error) || !text_field(tag, "type", false, type, error) ||
                !text_field(tag, "parent", false, parent, error)) {
                return fail(tag.line, error);
            }
            if (name.is_empty()) return fail(tag.line, "A node needs a name");
            const bool is_root = r_scene.nodes.empty();
            if (is_root && tag.field("parent") != nullptr) return fail(tag.line, "The first node is the root: it has no parent");
            if (!is_root && tag.field("parent") == nullptr) {
                return fail(tag.line, String("Node ") + quoted(name) + " has no parent; only the first node is the root");
            }
            if (!is_root && node_paths.count(parent) == 0 && !inside_instance(parent)) {
                return fail(tag.line, String("Node ") + quoted(name) + " has an unknown parent " + quoted(parent));
            }
            const String own_path = is_root ? String(".") : (parent == "." ? name : parent + "/" + name);
            if (node_paths.count(own_path) != 0) return fail(tag.line, String("Duplicate node ") + quoted(own_path));
            if (const Variant* instance = tag.field("instance")) {
                if (Object::cast_to<PackedScene>(static_cast<Object*>(*instance)) == nullptr) {
                    return fail(tag.line, String("Node ") + quoted(name) + " instances something that is not a scene");
                }
                entry.instance = *instance;
                instanced_paths.insert(own_path);
            } else if (type.is_empty() && (is_root || !inside_instance(parent))) {
                return fail(tag.line, String("Node ") + quoted(name) + " has neither a type nor an instance");
            }
            if (tag.field("instance_placeholder") != nullptr) {
                return fail(tag.line, "Instance placeholders are not supported");
            }
            if (const Variant* groups = tag.field("groups")) entry.groups = names_of(*groups);
            if (const Variant* paths = tag.field("node_paths")) entry.node_paths = names_of(*paths);
            if (const Variant* index = tag.field("index")) entry.index = static_cast<int>(static_cast<int64_t>(*index));
            entry.name = StringName(name);
            entry.type = StringName(type);
            entry.parent = is_root ? String() : parent;
            node_paths.insert(own_path);
            r_scene.nodes.push_back(std::move(entry));
            section = Section::NODE;
        } else if (tag.name == "connection" || tag.name == "editable") {
            return fail(tag.line, String("[") + tag.name + "] sections are not supported");
        } else {
            return fail(tag.line, String("Unexpected section [") + tag.name + "] in a scene file");
        }
    }
    if (r_scene.nodes.empty()) return fail(reader.get_line(), "The scene has no [node] section");
    return true;
}

} // namespace godot::internal
