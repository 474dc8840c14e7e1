#pragma once

#include <godot_cpp/classes/object.hpp>

#include <atomic>

namespace godot {

class RefCounted : public Object {
    GODOT_STANDIN_ENGINE_CLASS(RefCounted, Object)

public:
    RefCounted() = default;

    bool init_ref();
    // Adds a reference; false when the object is already being released.
    bool reference();
    // Drops a reference; true when it was the last one.
    bool unreference();
    int32_t get_reference_count() const { return refcount.load(); }

protected:
    static void _bind_methods();

private:
    std::atomic<int32_t> refcount{0};
};

} // namespace godot
