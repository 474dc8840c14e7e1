#include "shared/debug_config/game_debug_config.hpp"

#include <boost/optional.hpp>
#include <boost/property_tree/info_parser.hpp>
#include <spdlog/spdlog.h>

#include <cstdlib>

GameDebugConfig::GameDebugConfig(const std::string& path) {
    try {
        boost::property_tree::read_info(path, static_cast<boost::property_tree::ptree&>(*this));
        const boost::optional<bool> enabled = get_optional<bool>("enabled");
        if (enabled && !*enabled) {
            SPDLOG_WARN("Debug property file is found but it is not enabled");
            clear();
            return;
        }
        SPDLOG_INFO("Successfully parsed the debug property file {} with {} properties", path, size());
    } catch (const boost::property_tree::ptree_error&) {
        // No file, or not one we can read: no overrides.
        clear();
    }
}

std::string GameDebugConfig::file_path() {
    const char* chosen = std::getenv(FILE_PATH_VARIABLE);
    return chosen != nullptr && *chosen != '\0' ? std::string(chosen) : std::string(FILE_PATH);
}

GameDebugConfig& GameDebugConfig::get_instance() {
    static GameDebugConfig instance(file_path());
    return instance;
}
