#include <godot_cpp/classes/file_access.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "headless_internal.hpp"
#include "io/resource_paths.hpp"

#include <system_error>

namespace godot {

bool FileAccess::file_exists(const String& p_path) {
    const std::filesystem::path path = internal::globalize_path(p_path);
    if (path.empty()) {
        return false;
    }
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

void FileAccess::_bind_methods() {
    ClassDB::bind_static_method("FileAccess", D_METHOD("file_exists", "path"), &FileAccess::file_exists);
}

void internal::register_file_access_classes() { ClassDB::register_abstract_class<FileAccess>(); }

} // namespace godot
