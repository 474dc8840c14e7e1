#include <godot_cpp/classes/file_access.hpp>
#include <godot_cpp/classes/font_file.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

Error FontFile::load_dynamic_font(const String& p_path) {
    return FileAccess::file_exists(p_path) ? OK : ERR_FILE_NOT_FOUND;
}

void FontFile::_bind_methods() {
    ClassDB::bind_method(D_METHOD("load_dynamic_font", "path"), &FontFile::load_dynamic_font);
}

} // namespace godot
