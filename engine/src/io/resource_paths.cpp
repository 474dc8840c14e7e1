#include "io/resource_paths.hpp"

#include <godot_cpp/variant/packed_string_array.hpp>

#include "headless_internal.hpp"

#include <vector>

namespace godot::internal {

namespace {

// Resolves "." and ".." in the part after the scheme; false when ".." climbs
// above the start.
bool simplify(const String& p_rest, String& r_out) {
    PackedStringArray parts = p_rest.split("/");
    std::vector<String> kept;
    for (const String& part : parts) {
        if (part.is_empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (kept.empty()) {
                return false;
            }
            kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    r_out = String();
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) {
            r_out += "/";
        }
        r_out += kept[i];
    }
    return true;
}

String from_fs_path(const std::filesystem::path& p_path) { return String::utf8(p_path.generic_string().c_str()); }

} // namespace

std::filesystem::path to_fs_path(const String& p_path) { return std::filesystem::path(p_path.utf8().get_data()); }

String localize_path(const String& p_path) {
    for (const char* scheme : {"res://", "user://"}) {
        if (p_path.begins_with(scheme)) {
            String rest;
            if (!simplify(p_path.substr(String(scheme).length()), rest)) {
                return p_path;
            }
            return String(scheme) + rest;
        }
    }
    if (p_path.find("://") >= 0) {
        return p_path;
    }
    if (!p_path.is_absolute_path()) {
        String rest;
        if (!simplify(p_path, rest)) {
            return p_path;
        }
        return String("res://") + rest;
    }
    // An absolute path inside the project folder becomes a res:// path.
    const std::filesystem::path& project = runtime().resource_dir;
    if (!project.empty()) {
        std::filesystem::path absolute = to_fs_path(p_path).lexically_normal();
        std::filesystem::path relative = absolute.lexically_relative(project.lexically_normal());
        if (!relative.empty() && *relative.begin() != "..") {
            String rest = relative == "." ? String() : from_fs_path(relative);
            return String("res://") + rest;
        }
    }
    return p_path;
}

std::filesystem::path globalize_path(const String& p_path) {
    const struct {
        const char* scheme;
        const std::filesystem::path* folder;
    } roots[] = {{"res://", &runtime().resource_dir}, {"user://", &runtime().user_dir}};
    for (const auto& root : roots) {
        if (!p_path.begins_with(root.scheme)) {
            continue;
        }
        String rest;
        if (root.folder->empty() || !simplify(p_path.substr(String(root.scheme).length()), rest)) {
            return {};
        }
        return rest.is_empty() ? *root.folder : *root.folder / to_fs_path(rest);
    }
    return to_fs_path(p_path);
}

} // namespace godot::internal
