#pragma once

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>

namespace godot {

class OS : public Object {
    GODOT_STANDIN_ENGINE_CLASS(OS, Object)

public:
    static OS* get_singleton();

    bool has_feature(const String& p_tag_name) const;
    // Asks the user for a permission (Android); granted everywhere else.
    bool request_permission(const String& p_name);
    bool request_permissions();
    PackedStringArray get_granted_permissions() const;
    String get_name() const;
    String get_user_data_dir() const;
    void delay_msec(int32_t p_msec) const;
    void delay_usec(int32_t p_usec) const;
    PackedStringArray get_cmdline_args();
    String get_environment(const String& p_variable) const;
    bool has_environment(const String& p_variable) const;
    int32_t get_processor_count() const;
    int32_t get_process_id() const;
    String get_executable_path() const;

protected:
    static void _bind_methods();
};

} // namespace godot
