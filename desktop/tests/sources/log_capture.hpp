/*
 * Hooks a sink into the logger for the object's lifetime and answers queries by exact message
 * text. The logger and the object share the sink, and its mutex lets other threads log while a
 * test reads.
 */
#pragma once
// Records the log records written while it lives, for tests that check messages and fields.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.hpp"

namespace sources_test {

class LogCapture {
public:
    LogCapture() { core::log::add_sink(sink_, core::log::Filter(core::log::Level::Info)); }
    ~LogCapture() { core::log::remove_sink(sink_); }
    // A copy would share the sink, and the first of the two destroyed would end the capture for
    // both.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<core::log::Record> records(std::string_view message) const {
        std::lock_guard lock(sink_->mutex);
        std::vector<core::log::Record> found;
        std::copy_if(sink_->records.begin(), sink_->records.end(), std::back_inserter(found),
                     [&](const core::log::Record& record) { return record.message == message; });
        // These are copies, so the caller can inspect them after the lock is released.
        return found;
    }
    std::size_t count(std::string_view message) const { return records(message).size(); }

    static std::string field(const core::log::Record& record, std::string_view name) {
        for (const auto& f : record.fields) {
            if (f.name == name) {
                return f.value;
            }
        }
        // A visible marker tells an absent field from an empty one.
        return "<missing>";
    }

private:
    struct Sink final : core::log::Sink {
        void write(const core::log::Record& record) override {
            std::lock_guard lock(mutex);
            core::log::Record copy;
            copy.level = record.level;
            copy.message = record.message;
            copy.fields = record.fields;
            records.push_back(std::move(copy));
        }
        mutable std::mutex mutex;
        std::vector<core::log::Record> records;
    };
    std::shared_ptr<Sink> sink_ = std::make_shared<Sink>();
};

}  // namespace sources_test
