#include "brondavel_test/signal_recorder.hpp"

#include "util/function_name_resolver.hpp"

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/callable.hpp>

namespace brondavel_test {

namespace {
const char* handler_name() {
    return FunctionNameResolver::resolve<PlayerDisconnectedRecorder,
                                         &PlayerDisconnectedRecorder::on_player_disconnected>();
}
} // namespace

void PlayerDisconnectedRecorder::register_once() {
    static const bool registered = [] {
        godot::ClassDB::register_class<PlayerDisconnectedRecorder>();
        return true;
    }();
    (void)registered;
}

void PlayerDisconnectedRecorder::_bind_methods() {
    godot::ClassDB::bind_method(godot::D_METHOD(handler_name(), "player_id"),
                                &PlayerDisconnectedRecorder::on_player_disconnected);
}

bool PlayerDisconnectedRecorder::listen_to(godot::Object* signal_carrier) {
    return signal_carrier->connect("signal_player_disconnected", godot::Callable(this, handler_name())) == godot::OK;
}

void PlayerDisconnectedRecorder::on_player_disconnected(int64_t player_id) { player_ids.push_back(player_id); }

} // namespace brondavel_test
