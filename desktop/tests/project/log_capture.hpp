/*
 * Adds a sink to the log on construction and removes it on destruction, keeping one formatted
 * string per record in between. The log and the capture share the sink, and its mutex lets lines()
 * be called while other threads log.
 */
#pragma once
// Collects the warnings written while it lives.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/log.hpp"

namespace tolvane::engine::project::testing {

class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<Sink>()) { core::log::add_sink(sink_, core::log::Filter(core::log::Level::Warn)); }
    ~LogCapture() { core::log::remove_sink(sink_); }
    // A copy would share the sink, and the first of the two to be destroyed would end the capture
    // for both.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // "target: message field=value ..." per record.
    std::vector<std::string> lines() const {
        std::lock_guard lock(sink_->mutex);
        return sink_->lines;
    }

private:
    struct Sink : core::log::Sink {
        void write(const core::log::Record& r) override {
            std::string line = std::string(r.target) + ": " + r.message;
            for (const auto& f : r.fields) line += " " + f.name + "=" + f.value;
            std::lock_guard lock(mutex);
            lines.push_back(std::move(line));
        }
        mutable std::mutex mutex;
        std::vector<std::string> lines;
    };
    std::shared_ptr<Sink> sink_;
};

}  // namespace tolvane::engine::project::testing
