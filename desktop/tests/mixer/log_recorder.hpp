#pragma once
// Collects log records of the engine for assertions on exact messages and fields.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/log.hpp"

namespace tolvane::test {

class LogRecorder : public core::log::Sink {
public:
    static std::shared_ptr<LogRecorder> install() {
        auto sink = std::make_shared<LogRecorder>();
        core::log::add_sink(sink, core::log::Filter(core::log::Level::Info));
        return sink;
    }
    ~LogRecorder() override = default;
    void write(const core::log::Record& record) override {
        std::lock_guard lock(mutex_);
        records_.push_back({record.level, record.message, record.fields});
    }
    int count(std::string_view message) {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& r : records_) n += r.message == message;
        return n;
    }
    // The value of field `name` of the first record with `message`, or "" .
    std::string field(std::string_view message, std::string_view name) {
        std::lock_guard lock(mutex_);
        for (const auto& r : records_) {
            if (r.message != message) continue;
            for (const auto& f : r.fields) {
                if (f.name == name) return f.value;
            }
        }
        return {};
    }
    struct Entry {
        core::log::Level level;
        std::string message;
        std::vector<core::log::Field> fields;
    };

private:
    std::mutex mutex_;
    std::vector<Entry> records_;
};

// Installs a recorder for one test and removes it after.
struct ScopedLogRecorder {
    std::shared_ptr<LogRecorder> recorder = LogRecorder::install();
    ~ScopedLogRecorder() { core::log::remove_sink(recorder); }
    LogRecorder* operator->() { return recorder.get(); }
};

}  // namespace tolvane::test
