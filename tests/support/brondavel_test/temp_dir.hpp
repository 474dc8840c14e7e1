#pragma once

#include <filesystem>
#include <string>

namespace brondavel_test {

// A fresh directory under the system's temporary folder, removed with its
// contents on destruction.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "brondavel-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Writes `content` to `name` inside the directory and returns its path.
    std::filesystem::path write(const std::string& name, const std::string& content) const;

private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);

} // namespace brondavel_test
