#include "screens/ice_server_settings.hpp"

#include "autoload/settings.hpp"
#include "util/gd_string_util.hpp"

#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <spdlog/spdlog.h>

namespace {

std::string text_or(const Settings& settings, const char* key, const std::string& fallback) {
    const godot::Variant value = settings.get_value(IceServerSettings::SECTION, key, godot::Variant());
    if (value.get_type() != godot::Variant::STRING) {
        return fallback;
    }
    return GDStringUtil::to_string(static_cast<godot::String>(value));
}

uint16_t port_or(const Settings& settings, const char* key, uint16_t fallback) {
    const godot::Variant value = settings.get_value(IceServerSettings::SECTION, key, godot::Variant());
    if (value.get_type() != godot::Variant::INT) {
        return fallback;
    }
    const int64_t port = value;
    if (port < 1 || port > 65535) {
        SPDLOG_WARN("Ignoring the setting {}.{}: {} is no port", IceServerSettings::SECTION, key, port);
        return fallback;
    }
    return static_cast<uint16_t>(port);
}

bool flag_or(const Settings& settings, const char* key, bool fallback) {
    const godot::Variant value = settings.get_value(IceServerSettings::SECTION, key, godot::Variant());
    if (value.get_type() == godot::Variant::NIL) {
        return fallback;
    }
    if (value.get_type() != godot::Variant::BOOL) {
        SPDLOG_WARN("Ignoring the setting {}.{}: it is no bool (true or false)", IceServerSettings::SECTION, key);
        return fallback;
    }
    return static_cast<bool>(value);
}

} // namespace

IceServerSettings IceServerSettings::defaults() {
    IceServerSettings result;
    result.stun_host = BRONDAVEL_STUN_SERVER_HOST;
    result.stun_port = BRONDAVEL_STUN_SERVER_PORT;
    result.turn_host = BRONDAVEL_TURN_SERVER_HOST;
    result.turn_port = BRONDAVEL_TURN_SERVER_PORT;
    result.turn_username = BRONDAVEL_TURN_USERNAME;
    result.turn_password = BRONDAVEL_TURN_PASSWORD;
    return result;
}

IceServerSettings IceServerSettings::from(const Settings* settings) {
    IceServerSettings result = defaults();
    if (settings == nullptr) {
        return result;
    }
    result.stun_host = text_or(*settings, "stun_host", result.stun_host);
    result.stun_port = port_or(*settings, "stun_port", result.stun_port);
    result.turn_host = text_or(*settings, "turn_host", result.turn_host);
    result.turn_port = port_or(*settings, "turn_port", result.turn_port);
    result.turn_username = text_or(*settings, "turn_username", result.turn_username);
    result.turn_password = text_or(*settings, "turn_password", result.turn_password);
    result.relay_only = flag_or(*settings, "relay_only", result.relay_only);
    return result;
}

ICEOptions IceServerSettings::options_for(int64_t stream_id, int64_t player_id, int64_t local_player_id) const {
    ICEOptions options;
    options.stream_id = stream_id;
    options.player_id = player_id;
    options.stun_server_host = stun_host;
    options.stun_server_port = stun_port;
    options.turn_servers = {ICEOptions::TurnServer{turn_host, turn_port, turn_username, turn_password}};
    options.is_local_id_lower = local_player_id < player_id;
    options.relay_only = relay_only;
    return options;
}
