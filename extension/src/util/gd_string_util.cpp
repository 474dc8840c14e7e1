#include "util/gd_string_util.hpp"

#include <boost/lexical_cast.hpp>
#include <spdlog/spdlog.h>

namespace {

template <typename Integer>
Integer to_integer(const godot::String& text, const char* type_name) {
    const std::string bytes = GDStringUtil::to_string(text);
    try {
        return boost::lexical_cast<Integer>(bytes);
    } catch (const boost::bad_lexical_cast& e) {
        SPDLOG_ERROR("Failed to convert godot::String '{}' to {}: {}", bytes, type_name, e.what());
        return 0;
    }
}

} // namespace

std::string GDStringUtil::to_string(const godot::String& text) {
    const godot::CharString bytes = text.utf8();
    return std::string(bytes.get_data(), static_cast<size_t>(bytes.length()));
}

std::string GDStringUtil::to_string(const godot::StringName& name) { return to_string(godot::String(name)); }

godot::String GDStringUtil::to_string(const std::string& text) {
    // Decoding stops at the first NUL byte.
    return godot::String::utf8(text.c_str());
}

godot::String GDStringUtil::to_string(const std::string_view& text) { return to_string(std::string(text)); }

int32_t GDStringUtil::to_int32(const godot::String& text) { return to_integer<int32_t>(text, "std::int32_t"); }

int64_t GDStringUtil::to_int64(const godot::String& text) { return to_integer<int64_t>(text, "std::int64_t"); }
