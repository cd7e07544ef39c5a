/*
 * Records what is logged while an object of the class is alive, by replacing all sinks of the
 * shared log with its own. Each record is copied into a list under a mutex, and readers get a copy
 * of that list. Sinks installed earlier are not put back at the end, and captures must not
 * overlap.
 */
#pragma once
// Collects the log records of a test.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/log.hpp"

namespace tolvane::engine::test {

class LogCapture {
public:
    struct Entry {
        core::log::Level level;
        std::string target;
        std::string message;
        std::vector<core::log::Field> fields;
    };

    LogCapture() : sink_(std::make_shared<Sink>()) {
        core::log::remove_all_sinks();
        core::log::add_sink(sink_, core::log::Filter(core::log::Level::Trace));
    }
    ~LogCapture() { core::log::remove_all_sinks(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Entry> entries() const {
        std::lock_guard lock(sink_->mutex);
        return sink_->entries;
    }

private:
    struct Sink : core::log::Sink {
        void write(const core::log::Record& r) override {
            std::lock_guard lock(mutex);
            // The target becomes an owned string, so an entry can outlive its record.
            entries.push_back({r.level, std::string(r.target), r.message, r.fields});
        }
        mutable std::mutex mutex;
        std::vector<Entry> entries;
    };
    std::shared_ptr<Sink> sink_;
};

}  // namespace tolvane::engine::test
