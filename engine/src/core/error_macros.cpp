#include <godot_cpp/core/error_macros.hpp>

#include "headless_internal.hpp"

#include <cstdio>
#include <cstring>

namespace godot {

void _err_print_error(const char* p_function, const char* p_file, int p_line, const String& p_error,
                      bool p_is_warning) {
    headless::internal::record_engine_message(p_function, p_file, p_line, p_error.utf8().get_data(), p_is_warning);
}

void _err_print_error(const char* p_function, const char* p_file, int p_line, const char* p_error, bool p_is_warning) {
    headless::internal::record_engine_message(p_function, p_file, p_line, p_error, p_is_warning);
}

} // namespace godot
