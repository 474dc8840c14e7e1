#pragma once

#include <godot_cpp/variant/string.hpp>

namespace godot {

// Reports an engine error or warning (printed to standard error, like the engine's own).
void _err_print_error(const char* p_function, const char* p_file, int p_line, const String& p_error,
                      bool p_is_warning = false);
void _err_print_error(const char* p_function, const char* p_file, int p_line, const char* p_error,
                      bool p_is_warning = false);

} // namespace godot

#define GODOT_STANDIN_FUNCTION __func__

#define ERR_PRINT(m_msg) ::godot::_err_print_error(GODOT_STANDIN_FUNCTION, __FILE__, __LINE__, m_msg)
#define WARN_PRINT(m_msg) ::godot::_err_print_error(GODOT_STANDIN_FUNCTION, __FILE__, __LINE__, m_msg, true)

#define ERR_FAIL_MSG(m_msg)                                                                                            \
    do {                                                                                                               \
        ::godot::_err_print_error(GODOT_STANDIN_FUNCTION, __FILE__, __LINE__, m_msg);                                  \
        return;                                                                                                        \
    } while (0)
#define ERR_FAIL_V_MSG(m_retval, m_msg)                                                                                \
    do {                                                                                                               \
        ::godot::_err_print_error(GODOT_STANDIN_FUNCTION, __FILE__, __LINE__, m_msg);                                  \
        return m_retval;                                                                                               \
    } while (0)
#define ERR_FAIL_COND_MSG(m_cond, m_msg)                                                                               \
    do {                                                                                                               \
        if (m_cond)                                                                                                    \
            ERR_FAIL_MSG(m_msg);                                                                                       \
    } while (0)
#define ERR_FAIL_COND_V_MSG(m_cond, m_retval, m_msg)                                                                   \
    do {                                                                                                               \
        if (m_cond)                                                                                                    \
            ERR_FAIL_V_MSG(m_retval, m_msg);                                                                           \
    } while (0)
#define ERR_FAIL_COND(m_cond) ERR_FAIL_COND_MSG(m_cond, "Condition \"" #m_cond "\" is true.")
#define ERR_FAIL_COND_V(m_cond, m_retval)                                                                              \
    ERR_FAIL_COND_V_MSG(m_cond, m_retval, "Condition \"" #m_cond "\" is true. Returning: " #m_retval)
#define ERR_FAIL_NULL(m_param) ERR_FAIL_COND_MSG((m_param) == nullptr, "Parameter \"" #m_param "\" is null.")
#define ERR_FAIL_NULL_V(m_param, m_retval)                                                                             \
    ERR_FAIL_COND_V_MSG((m_param) == nullptr, m_retval, "Parameter \"" #m_param "\" is null.")
#define ERR_FAIL_INDEX(m_index, m_size)                                                                                \
    ERR_FAIL_COND_MSG((m_index) < 0 || (m_index) >= (m_size), "Index " #m_index " is out of bounds.")
#define ERR_FAIL_INDEX_V(m_index, m_size, m_retval)                                                                    \
    ERR_FAIL_COND_V_MSG((m_index) < 0 || (m_index) >= (m_size), m_retval, "Index " #m_index " is out of bounds.")
