#include "io/scene_text.hpp"

#include <godot_cpp/classes/missing_resource.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>

#include "headless_internal.hpp"
#include "io/resource_uids.hpp"
#include "io/variant_text.hpp"
#include "resource_internal.hpp"

#include <map>
#include <optional>
#include <set>

namespace godot::internal {

namespace {

// The text of a field that must be a string (or, for ids, a number).
bool text_field(const VariantTextReader::Tag& p_tag, const char* p_name, bool p_required, String& r_value,
                String& r_error) {
    const Variant* v = p_tag.field(p_name);
    if (v == nullptr) {
        if (p_required) {
            r_error = String("[") + p_tag.name + "] needs a field '" + p_name + "'";
        }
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
    if (p_path.find("://") >= 0 || p_path.begins_with("/")) {
        return p_path;
    }
    return p_scene_path.get_base_dir().path_join(p_path);
}

std::vector<StringName> names_of(const Variant& p_list) {
    std::vector<StringName> out;
    Array items = p_list;
    for (int64_t i = 0; i < items.size(); ++i) {
        out.push_back(StringName(items[i].stringify()));
    }
    return out;
}

// Reads one scene file, one method per section. Used once per file.
class SceneTextReader {
public:
    // A scene file ([gd_scene] and its nodes) or a resource file ([gd_resource] and its [resource] section).
    enum class FileKind { SCENE, RESOURCE };

    SceneTextReader(const String& p_path, const String& p_text, ResourceLoader::CacheMode p_dependency_mode,
                    const std::function<void(float)>& p_progress, FileKind p_kind = FileKind::SCENE)
        : path(p_path), reader(p_text), dependency_mode(p_dependency_mode), progress(p_progress), kind(p_kind) {
        reader.set_resource_resolver([this](const String& p_kind, const String& p_id, Variant& r_value, String& r_err) {
            return resolve(p_kind, p_id, r_value, r_err);
        });
    }
    // The resolver holds this reader.
    SceneTextReader(const SceneTextReader&) = delete;
    SceneTextReader& operator=(const SceneTextReader&) = delete;

    // False with r_error set when the text is not a scene this engine reads.
    bool read(SceneData& r_scene, String& r_error) {
        if (!read_all()) {
            r_error = error;
            return false;
        }
        r_scene = std::move(scene);
        return true;
    }

    // False with r_error set when the text is not a resource file this engine reads.
    bool read(Ref<Resource>& r_resource, String& r_error) {
        if (!read_all()) {
            r_error = error;
            return false;
        }
        r_resource = main_resource;
        return true;
    }

private:
    enum class Section { NONE, SUB_RESOURCE, NODE };
    using Tag = VariantTextReader::Tag;

    bool read_all() {
        if (!(kind == FileKind::SCENE ? read_gd_scene() : read_gd_resource())) {
            return false;
        }
        scene.path = path;
        while (true) {
            VariantTextReader::Entry kind;
            Tag tag;
            String key, message;
            Variant value;
            if (!reader.next_entry(kind, tag, key, value, message)) {
                return fail(reader.get_line(), message);
            }
            if (kind == VariantTextReader::Entry::END) {
                break;
            }
            if (kind == VariantTextReader::Entry::ASSIGNMENT && reader.last_value_unmodelled() &&
                section != Section::NONE) {
                skip_unmodelled(key);
                continue;
            }
            const bool read =
                kind == VariantTextReader::Entry::ASSIGNMENT ? read_property(key, value) : read_section(tag);
            if (!read) {
                return false;
            }
        }
        if (kind == FileKind::SCENE && scene.nodes.empty()) {
            return fail(reader.get_line(), "The scene has no [node] section");
        }
        if (kind == FileKind::RESOURCE && main_resource.is_null()) {
            return fail(reader.get_line(), "The resource file has no [resource] section");
        }
        return true;
    }

    // [gd_resource type="..." format=3 load_steps=N]: the first entry of a resource file.
    bool read_gd_resource() {
        VariantTextReader::Entry entry_kind;
        Tag tag;
        String key, message;
        Variant value;
        if (!reader.next_entry(entry_kind, tag, key, value, message)) {
            return fail(reader.get_line(), message);
        }
        if (entry_kind != VariantTextReader::Entry::TAG || tag.name != "gd_resource") {
            return fail(entry_kind == VariantTextReader::Entry::TAG ? tag.line : reader.get_line(),
                        "Expected '[gd_resource]' at the start of a resource file");
        }
        const Variant* format = tag.field("format");
        if (format == nullptr || format->get_type() != Variant::INT || static_cast<int64_t>(*format) != 3) {
            return fail(tag.line, "Unsupported resource format: only format=3 is read");
        }
        if (!text_field(tag, "type", true, main_type, message)) {
            return fail(tag.line, message);
        }
        ClassInfo* info = find_class(StringName(main_type));
        if (info == nullptr || !class_inherits(info, Resource::get_class_static()) || info->registration.is_abstract) {
            return fail(tag.line, String("Resource type ") + quoted(main_type) + " cannot be made here");
        }
        if (const Variant* steps = tag.field("load_steps")) {
            load_steps = std::max<int64_t>(1, static_cast<int64_t>(*steps));
        }
        return true;
    }

    // [resource]: the properties that follow set the file's own resource.
    bool read_resource(const Tag& p_tag) {
        if (main_resource.is_valid()) {
            return fail(p_tag.line, "A second [resource] section");
        }
        main_resource = Ref<Resource>(Object::cast_to<Resource>(instantiate_class(StringName(main_type))));
        if (main_resource.is_null()) {
            return fail(p_tag.line, String("Can't create a resource of type ") + quoted(main_type));
        }
        current_sub_resource = main_resource;
        section = Section::SUB_RESOURCE;
        return true;
    }

    // [gd_scene format=3 load_steps=N]: the first entry of the file.
    bool read_gd_scene() {
        VariantTextReader::Entry kind;
        Tag tag;
        String key, message;
        Variant value;
        if (!reader.next_entry(kind, tag, key, value, message)) {
            return fail(reader.get_line(), message);
        }
        if (kind != VariantTextReader::Entry::TAG || tag.name != "gd_scene") {
            return fail(kind == VariantTextReader::Entry::TAG ? tag.line : reader.get_line(),
                        "Expected '[gd_scene]' at the start of a scene file");
        }
        const Variant* format = tag.field("format");
        if (format == nullptr || format->get_type() != Variant::INT || static_cast<int64_t>(*format) != 3) {
            return fail(tag.line, "Unsupported scene format: only format=3 is read");
        }
        if (const Variant* steps = tag.field("load_steps")) {
            load_steps = std::max<int64_t>(1, static_cast<int64_t>(*steps));
        }
        return true;
    }

    bool read_section(const Tag& p_tag) {
        if (p_tag.name == "ext_resource") {
            return read_ext_resource(p_tag);
        }
        if (p_tag.name == "sub_resource") {
            return read_sub_resource(p_tag);
        }
        if (p_tag.name == "node" && kind == FileKind::SCENE) {
            return read_node(p_tag);
        }
        if (p_tag.name == "resource" && kind == FileKind::RESOURCE) {
            return read_resource(p_tag);
        }
        if (p_tag.name == "connection" || p_tag.name == "editable") {
            return fail(p_tag.line, String("[") + p_tag.name + "] sections are not supported");
        }
        return fail(p_tag.line, String("Unexpected section [") + p_tag.name + "] in a " +
                                    (kind == FileKind::SCENE ? "scene" : "resource") + " file");
    }

    // "key = value" inside the current [sub_resource] or [node].
    bool read_property(const String& p_key, const Variant& p_value) {
        if (section == Section::SUB_RESOURCE) {
            if (p_key.begins_with("metadata/")) {
                current_sub_resource->set_meta(StringName(p_key.substr(9)), p_value);
            } else {
                current_sub_resource->set(StringName(p_key), p_value);
            }
            return true;
        }
        if (section == Section::NODE) {
            scene.nodes.back().properties.emplace_back(StringName(p_key), p_value);
            return true;
        }
        return fail(reader.get_line(),
                    String("Property ") + quoted(p_key) + " outside of a [node] or [sub_resource] section");
    }

    // A value this engine cannot hold is left out: quietly in a resource (meshes,
    // materials and animation tracks are kept opaque), with a warning on a node.
    void skip_unmodelled(const String& p_key) {
        if (section == Section::NODE) {
            WARN_PRINT(path + ":" + String::num_int64(reader.get_line()) + " - Property " + quoted(p_key) +
                       " of node " + quoted(String(scene.nodes.back().name)) +
                       " holds a value of a type this engine does not model: it is left out.");
        }
    }

    // [ext_resource type="..." uid="..." path="..." id="..."]: loaded at once.
    // A resource id the project knows names the file; one it does not know is
    // reported and the path is used instead.
    bool read_ext_resource(const Tag& p_tag) {
        String message;
        section = Section::NONE;
        String dependency_file, id, type, uid;
        if (!text_field(p_tag, "path", true, dependency_file, message) || !text_field(p_tag, "id", true, id, message) ||
            !text_field(p_tag, "type", false, type, message) || !text_field(p_tag, "uid", false, uid, message)) {
            return fail(p_tag.line, message);
        }
        if (ext_resources.count(id) != 0) {
            return fail(p_tag.line, String("Duplicate ext_resource id ") + quoted(id));
        }
        String dependency = dependency_path(path, dependency_file);
        if (!uid.is_empty()) {
            if (std::optional<String> known = resource_uid_path(uid)) {
                dependency = *known;
            } else {
                WARN_PRINT(path + ":" + String::num_int64(p_tag.line) + " - ext_resource, invalid UID: " + uid +
                           " - using text path instead: " + dependency);
            }
        }
        Ref<Resource> resource = load_resource(dependency, type, dependency_mode);
        if (resource.is_null()) {
            return fail(p_tag.line, String("Can't load dependency: ") + dependency);
        }
        ext_resources[id] = Variant(resource.ptr());
        step_done();
        return true;
    }

    // [sub_resource type="..." id="..."]: the properties that follow set it.
    bool read_sub_resource(const Tag& p_tag) {
        String message;
        String type, id;
        if (!text_field(p_tag, "type", true, type, message) || !text_field(p_tag, "id", true, id, message)) {
            return fail(p_tag.line, message);
        }
        if (sub_resources.count(id) != 0) {
            return fail(p_tag.line, String("Duplicate sub_resource id ") + quoted(id));
        }
        ClassInfo* info = find_class(StringName(type));
        if (info != nullptr && !class_inherits(info, Resource::get_class_static())) {
            return fail(p_tag.line, String("Sub-resource type ") + quoted(type) + " is not a resource");
        }
        if (info == nullptr) {
            Ref<MissingResource> missing;
            missing.instantiate();
            missing->set_original_class(type);
            current_sub_resource = missing;
            WARN_PRINT(path + ":" + String::num_int64(p_tag.line) + " - Sub-resource of unknown type " + quoted(type) +
                       ": a MissingResource stands in for it.");
        } else {
            current_sub_resource = Ref<Resource>(Object::cast_to<Resource>(instantiate_class(StringName(type))));
            if (current_sub_resource.is_null()) {
                return fail(p_tag.line, String("Can't create a sub-resource of type ") + quoted(type));
            }
        }
        sub_resources[id] = Variant(current_sub_resource.ptr());
        section = Section::SUB_RESOURCE;
        step_done();
        return true;
    }

    // [node name="..." type="..." parent="..." instance=ExtResource(...) groups=[...] ...]
    bool read_node(const Tag& p_tag) {
        String message;
        SceneNodeEntry entry;
        entry.line = p_tag.line;
        String name, type, parent;
        if (!text_field(p_tag, "name", true, name, message) || !text_field(p_tag, "type", false, type, message) ||
            !text_field(p_tag, "parent", false, parent, message)) {
            return fail(p_tag.line, message);
        }
        if (name.is_empty()) {
            return fail(p_tag.line, "A node needs a name");
        }
        const bool is_root = scene.nodes.empty();
        if (is_root && p_tag.field("parent") != nullptr) {
            return fail(p_tag.line, "The first node is the root: it has no parent");
        }
        if (!is_root && p_tag.field("parent") == nullptr) {
            return fail(p_tag.line, String("Node ") + quoted(name) + " has no parent; only the first node is the root");
        }
        if (!is_root && node_paths.count(parent) == 0 && !inside_instance(parent)) {
            return fail(p_tag.line, String("Node ") + quoted(name) + " has an unknown parent " + quoted(parent));
        }
        const String own_path = is_root ? String(".") : (parent == "." ? name : parent + "/" + name);
        if (node_paths.count(own_path) != 0) {
            return fail(p_tag.line, String("Duplicate node ") + quoted(own_path));
        }
        if (const Variant* instance = p_tag.field("instance")) {
            if (Object::cast_to<PackedScene>(static_cast<Object*>(*instance)) == nullptr) {
                return fail(p_tag.line, String("Node ") + quoted(name) + " instances something that is not a scene");
            }
            entry.instance = *instance;
            instanced_paths.insert(own_path);
        } else if (type.is_empty() && (is_root || !inside_instance(parent))) {
            return fail(p_tag.line, String("Node ") + quoted(name) + " has neither a type nor an instance");
        }
        if (p_tag.field("instance_placeholder") != nullptr) {
            return fail(p_tag.line, "Instance placeholders are not supported");
        }
        if (const Variant* groups = p_tag.field("groups")) {
            entry.groups = names_of(*groups);
        }
        if (const Variant* paths = p_tag.field("node_paths")) {
            entry.node_paths = names_of(*paths);
        }
        if (const Variant* index = p_tag.field("index")) {
            entry.index = static_cast<int>(static_cast<int64_t>(*index));
        }
        entry.name = StringName(name);
        entry.type = StringName(type);
        entry.parent = is_root ? String() : parent;
        node_paths.insert(own_path);
        scene.nodes.push_back(std::move(entry));
        section = Section::NODE;
        return true;
    }

    // ExtResource("id") and SubResource("id") in values: defined earlier in the file.
    bool resolve(const String& p_kind, const String& p_id, Variant& r_value, String& r_error) const {
        const auto& table = p_kind == "ExtResource" ? ext_resources : sub_resources;
        auto it = table.find(p_id);
        if (it == table.end()) {
            r_error = p_kind + " " + quoted(p_id) + " is not defined before its use";
            return false;
        }
        r_value = it->second;
        return true;
    }

    // True when p_node_path lies inside an instanced scene (its nodes are not listed).
    bool inside_instance(const String& p_node_path) const {
        for (const String& instanced : instanced_paths) {
            if (p_node_path == instanced || p_node_path.begins_with(instanced == "." ? String() : instanced + "/")) {
                return true;
            }
        }
        return false;
    }

    void step_done() {
        ++steps_done;
        if (progress) {
            progress(static_cast<float>(std::min(steps_done, load_steps)) / static_cast<float>(load_steps));
        }
    }

    bool fail(int p_line, const String& p_message) {
        error = path + ":" + String::num_int64(p_line) + " - Parse Error: " + p_message;
        return false;
    }

    const String& path;
    VariantTextReader reader;
    const ResourceLoader::CacheMode dependency_mode;
    const std::function<void(float)>& progress;
    const FileKind kind;
    SceneData scene;
    String main_type;            // a resource file's [gd_resource] type
    Ref<Resource> main_resource; // made by its [resource] section
    String error;
    int64_t load_steps = 1;
    int64_t steps_done = 0;
    std::map<String, Variant> ext_resources;
    std::map<String, Variant> sub_resources;
    Section section = Section::NONE;
    Ref<Resource> current_sub_resource;
    std::set<String> node_paths;      // of every node, from the root ("." is the root)
    std::set<String> instanced_paths; // nodes that instance a scene
};

} // namespace

bool read_text_scene(const String& p_path, const String& p_text, ResourceLoader::CacheMode p_dependency_mode,
                     SceneData& r_scene, String& r_error, const std::function<void(float)>& p_progress) {
    return SceneTextReader(p_path, p_text, p_dependency_mode, p_progress).read(r_scene, r_error);
}

bool read_text_resource(const String& p_path, const String& p_text, ResourceLoader::CacheMode p_dependency_mode,
                        Ref<Resource>& r_resource, String& r_error) {
    const std::function<void(float)> no_progress;
    return SceneTextReader(p_path, p_text, p_dependency_mode, no_progress, SceneTextReader::FileKind::RESOURCE)
        .read(r_resource, r_error);
}

} // namespace godot::internal
