#include "brondavel_test/log_capture.hpp"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>

namespace brondavel_test {

class LogCapture::Sink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<LogRecord> snapshot() {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_;
    }
    void reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.clear();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        LogRecord record;
        record.level = msg.level;
        record.message.assign(msg.payload.data(), msg.payload.size());
        if (msg.source.filename != nullptr) {
            record.file = std::filesystem::path(msg.source.filename).filename().string();
        }
        record.line = msg.source.line;
        record.function = msg.source.funcname != nullptr ? msg.source.funcname : "";
        record.formatted.assign(formatted.data(), formatted.size());
        while (!record.formatted.empty() && (record.formatted.back() == '\n' || record.formatted.back() == '\r')) {
            record.formatted.pop_back();
        }
        records_.push_back(std::move(record));
    }
    void flush_() override {}

private:
    std::vector<LogRecord> records_;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
    sink_->set_pattern("%Y-%m-%d %H:%M:%S | %t | %l | %s:%# | %v");
    spdlog::default_logger()->sinks().push_back(sink_);
}

LogCapture::~LogCapture() {
    auto& sinks = spdlog::default_logger()->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
}

std::vector<LogRecord> LogCapture::records() const { return sink_->snapshot(); }

std::vector<LogRecord> LogCapture::matching(const std::string& text) const {
    std::vector<LogRecord> out;
    for (auto& r : sink_->snapshot()) {
        if (r.message.find(text) != std::string::npos) {
            out.push_back(r);
        }
    }
    return out;
}

size_t LogCapture::count(spdlog::level::level_enum level) const {
    size_t n = 0;
    for (auto& r : sink_->snapshot()) {
        n += r.level == level;
    }
    return n;
}

size_t LogCapture::count_containing(const std::string& text) const { return matching(text).size(); }

void LogCapture::clear() { sink_->reset(); }

} // namespace brondavel_test
