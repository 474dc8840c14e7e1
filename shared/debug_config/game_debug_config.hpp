#pragma once

#include <boost/property_tree/ptree.hpp>

#include <string>

// Developer overrides from the optional debug property file (INFO format), read
// once. Look values up with the tree's get(path, default): a file that is
// absent, unreadable, malformed or switched off ("enabled false") leaves the
// tree empty, so every look-up yields its default.
class GameDebugConfig : public boost::property_tree::ptree {
public:
    static constexpr const char* FILE_PATH = "/etc/brondavel.info";
    // Names another file for this process only: several game processes on one
    // machine can each be pointed at a local room server without touching /etc.
    static constexpr const char* FILE_PATH_VARIABLE = "BRONDAVEL_DEBUG_FILE";

    // Reads the file at path.
    explicit GameDebugConfig(const std::string& path);

    // The file get_instance reads: FILE_PATH_VARIABLE's value when it is set
    // and not empty, else FILE_PATH.
    static std::string file_path();

    // The process-wide configuration, read from file_path() on first use.
    static GameDebugConfig& get_instance();
};
