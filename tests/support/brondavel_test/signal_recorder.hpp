#pragma once

#include <godot_cpp/classes/node.hpp>

#include <cstdint>
#include <vector>

namespace brondavel_test {

// Records every "signal_player_disconnected" of the signal hub it listens to.
// Main thread only.
class PlayerDisconnectedRecorder : public godot::Node {
    GDCLASS(PlayerDisconnectedRecorder, godot::Node)

public:
    // Registers the class with the engine once per process.
    static void register_once();

    // Connects to the hub's "signal_player_disconnected"; false on failure.
    bool listen_to(godot::Object* signal_carrier);
    void on_player_disconnected(int64_t player_id);

    std::vector<int64_t> player_ids;

protected:
    static void _bind_methods();
};

} // namespace brondavel_test
