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

    // Reads the file at path.
    explicit GameDebugConfig(const std::string& path);

    // The process-wide configuration, read from FILE_PATH on first use.
    static GameDebugConfig& get_instance();
};
