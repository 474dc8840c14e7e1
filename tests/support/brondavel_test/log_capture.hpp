#pragma once

#include <spdlog/common.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace brondavel_test {

// One log record as the default logger received it.
struct LogRecord {
    spdlog::level::level_enum level;
    std::string message; // the formatted "%v" part
    std::string file;    // base name of the source file
    int line = 0;
    std::string function;
    std::string formatted; // the whole line in the process's pattern
};

// Captures every record of spdlog's default logger while alive: adds a sink
// to the default logger and removes it again on destruction. Thread-safe.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> records() const;
    // Records whose message contains `text`.
    std::vector<LogRecord> matching(const std::string& text) const;
    size_t count(spdlog::level::level_enum level) const;
    size_t count_containing(const std::string& text) const;
    bool contains(const std::string& text) const { return count_containing(text) > 0; }
    void clear();

    class Sink;

private:
    std::shared_ptr<Sink> sink_;
};

} // namespace brondavel_test
