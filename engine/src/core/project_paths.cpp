#include "core/project_paths.hpp"

#include "headless_internal.hpp"

#include <string>
#include <string_view>

namespace godot::internal {

namespace {

// p_rest relative to p_root; empty when the folder is not chosen.
std::filesystem::path under(const std::filesystem::path& p_root, std::string_view p_rest) {
    if (p_root.empty()) return {};
    while (!p_rest.empty() && p_rest.front() == '/') p_rest.remove_prefix(1);
    if (p_rest.empty()) return p_root;
    return p_root / std::filesystem::path(std::string(p_rest));
}

} // namespace

std::filesystem::path globalize_path(const String& p_path) {
    const std::string path = p_path.utf8().get_data();
    constexpr std::string_view res = "res://";
    constexpr std::string_view user = "user://";
    if (path.rfind(res, 0) == 0) return under(runtime().resource_dir, std::string_view(path).substr(res.size()));
    if (path.rfind(user, 0) == 0) return under(runtime().user_dir, std::string_view(path).substr(user.size()));
    return std::filesystem::path(path);
}

} // namespace godot::internal
