#pragma once
// Collects log records in memory so a test can check what was logged.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/log.hpp"
#include "core/log_limit.hpp"

namespace test_support {

class RecordingSink final : public core::log::Sink {
public:
    struct Line {
        core::log::Level level;
        std::string target;
        std::string message;  // the whole formatted line
        std::string text;     // the message alone
        std::vector<core::log::Field> fields;
    };

    void write(const core::log::Record& record) override {
        std::lock_guard lock(mutex_);
        lines_.push_back({record.level, std::string(record.target), core::log::format_line(record, false), record.message,
                          record.fields});
    }
    std::vector<Line> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool contains(core::log::Level level, const std::string& text) {
        for (const auto& line : lines()) {
            if (line.level == level && line.message.find(text) != std::string::npos) return true;
        }
        return false;
    }
    bool mentions(const std::string& text) {
        for (const auto& line : lines()) {
            if (line.message.find(text) != std::string::npos) return true;
        }
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<Line> lines_;
};

// Installs a recording sink for the lifetime of the guard. The line limits start afresh with it: a
// test sees the first lines of each kind even after the tests before it in the same program.
class RecordedLog {
public:
    RecordedLog() : sink_(std::make_shared<RecordingSink>()) {
        core::log::restart_line_limits();
        core::log::add_sink(sink_, core::log::Filter(core::log::Level::Trace));
    }
    ~RecordedLog() { core::log::remove_sink(sink_); }
    RecordingSink& operator*() { return *sink_; }
    RecordingSink* operator->() { return sink_.get(); }

private:
    std::shared_ptr<RecordingSink> sink_;
};

}  // namespace test_support
