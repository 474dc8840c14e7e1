#include "io/resource_uids.hpp"

#include "headless_internal.hpp"
#include "io/resource_paths.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

namespace godot::internal {

namespace {

constexpr const char* PREFIX = "uid://";

bool is_uid_text(const std::string& p_text) {
    const std::string prefix = PREFIX;
    if (p_text.size() <= prefix.size() || p_text.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    for (size_t i = prefix.size(); i < p_text.size(); ++i) {
        const char c = p_text[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

// The value of `uid="..."` in p_line, or "".
std::string uid_in(const std::string& p_line) {
    const std::string key = "uid=\"";
    size_t at = p_line.find(key);
    // A whole field: at the line's start or after a space ("[gd_scene ... uid=").
    while (at != std::string::npos && at > 0 && p_line[at - 1] != ' ') {
        at = p_line.find(key, at + 1);
    }
    if (at == std::string::npos) {
        return {};
    }
    const size_t begin = at + key.size();
    const size_t end = p_line.find('"', begin);
    return end == std::string::npos ? std::string() : p_line.substr(begin, end - begin);
}

// The id a file declares for itself (or for the file it imports), or "".
std::string declared_uid(const std::filesystem::path& p_file) {
    std::ifstream in(p_file);
    std::string line;
    const std::string extension = p_file.extension().string();
    if (extension == ".import") {
        while (std::getline(in, line)) {
            if (line.rfind("uid=", 0) == 0) {
                return uid_in(line);
            }
        }
        return {};
    }
    if (std::getline(in, line) && (line.rfind("[gd_scene", 0) == 0 || line.rfind("[gd_resource", 0) == 0)) {
        return uid_in(line);
    }
    return {};
}

struct UidCache {
    std::mutex mutex;
    std::filesystem::path folder;
    std::map<std::string, String> paths; // guarded by mutex
};

UidCache& cache() {
    static UidCache instance;
    return instance;
}

// Reads the ids of every text scene, text resource and import file under the
// project folder. Called with the cache's lock held.
void scan(UidCache& p_cache, const std::filesystem::path& p_folder) {
    p_cache.folder = p_folder;
    p_cache.paths.clear();
    std::error_code error;
    if (p_folder.empty() || !std::filesystem::is_directory(p_folder, error)) {
        return;
    }
    for (auto it = std::filesystem::recursive_directory_iterator(
             p_folder, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file(error)) {
            continue;
        }
        const std::filesystem::path file = it->path();
        const std::string extension = file.extension().string();
        if (extension != ".tscn" && extension != ".tres" && extension != ".import") {
            continue;
        }
        const std::string uid = declared_uid(file);
        if (!is_uid_text(uid)) {
            continue;
        }
        std::filesystem::path resource = file.lexically_relative(p_folder);
        if (extension == ".import") {
            resource.replace_extension();
        }
        p_cache.paths[uid] = String("res://") + String::utf8(resource.generic_string().c_str());
    }
}

} // namespace

std::optional<String> resource_uid_path(const String& p_uid) {
    const std::string uid = p_uid.utf8().get_data();
    if (!is_uid_text(uid)) {
        return std::nullopt;
    }
    UidCache& c = cache();
    const std::lock_guard<std::mutex> lock(c.mutex);
    const std::filesystem::path folder = runtime().resource_dir;
    auto found = c.paths.find(uid);
    if (c.folder != folder || found == c.paths.end()) {
        // Another project, or files written since the last look.
        scan(c, folder);
        found = c.paths.find(uid);
    }
    if (found == c.paths.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace godot::internal
