#pragma once

#include <godot_cpp/classes/range.hpp>

namespace godot {

class ProgressBar : public Range {
    GODOT_STANDIN_ENGINE_CLASS(ProgressBar, Range)

protected:
    static void _bind_methods();
};

} // namespace godot
