#include "screen_ui/common/typing_flag.hpp"

bool TypingFlag::set(uint64_t field, bool typing) {
    if (typing) {
        typing_fields.insert(field);
    } else {
        typing_fields.erase(field);
    }
    return any();
}
