#pragma once

#include <cstdint>

namespace godot {

// The engine's handle of a live object; stays valid (and unique) after the
// object is freed, so it can be checked against the object registry.
class ObjectID {
public:
    ObjectID() = default;
    explicit ObjectID(uint64_t p_id) : id(p_id) {}
    explicit ObjectID(int64_t p_id) : id(static_cast<uint64_t>(p_id)) {}

    bool is_valid() const { return id != 0; }
    bool is_null() const { return id == 0; }
    operator uint64_t() const { return id; }
    bool operator==(const ObjectID& p_other) const { return id == p_other.id; }
    bool operator!=(const ObjectID& p_other) const { return id != p_other.id; }
    bool operator<(const ObjectID& p_other) const { return id < p_other.id; }

private:
    uint64_t id = 0;
};

} // namespace godot
