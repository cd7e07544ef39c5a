#pragma once
// A bound on the log lines of one kind, for lines that outside senders cause one per message (an
// OSC datagram, a MIDI note, a remote request): a flood must not fill the disk. In each interval
// the first `burst` lines are written and the rest only counted; the count is written as one line,
// "N more "<kind>" lines suppressed", when the next line of the kind comes after the interval, or
// when flush() is called. Any thread may use one limit at once (a short lock per line).
//
//   TLOG_INFO_LIMITED(log_target, "osc: {} -> {}", address, action);
//
// keeps one limit per call site, whose kind is the format text;
//
//   TLOG_WARN_LIMITED_EVERY(log_target, 1, std::chrono::seconds(1), "osc: {} commands dropped", n);
//
// the same with a burst and an interval of its own.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

#include "core/log.hpp"

namespace core::log {

class LineLimit {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::size_t default_burst = 50;
    static constexpr std::chrono::seconds default_interval{10};

    // `target` and `kind` must outlive the limit (string literals and log target constants do).
    LineLimit(Level level, std::string_view target, std::string_view kind, std::size_t burst = default_burst,
              std::chrono::steady_clock::duration interval = default_interval, Clock now = {});

    // Whether the caller may write its line now. Writes the count of an ended interval first.
    bool admit();
    // Writes the count of lines suppressed so far, if any, and starts a new interval.
    void flush();

    Level level() const noexcept { return level_; }
    std::string_view target() const noexcept { return target_; }

private:
    std::chrono::steady_clock::time_point now() const;
    void write_suppressed(std::uint64_t count) const;

    Level level_;
    std::string_view target_;
    std::string_view kind_;
    std::size_t burst_;
    std::chrono::steady_clock::duration interval_;
    Clock now_;
    std::mutex mutex_;
    bool started_ = false;
    std::chrono::steady_clock::time_point interval_start_;
    std::size_t written_ = 0;
    std::uint64_t suppressed_ = 0;
    std::uint64_t generation_ = 0;
};

// Makes every limit start afresh at its next line, the counts so far dropped unwritten: for tests
// that run one after another in one process and each expect the first lines of a kind.
void restart_line_limits() noexcept;

}  // namespace core::log

#define TOLVANE_LOG_LIMITED_EVERY_AT(level, target, burst, interval, format, ...)                    \
    do {                                                                                            \
        if (::core::log::enabled((level), (target))) {                                              \
            static ::core::log::LineLimit tolvane_line_limit_((level), (target), (format), (burst),  \
                                                              (interval));                          \
            if (tolvane_line_limit_.admit())                                                        \
                ::core::log::detail::emit((level), (target), (format) __VA_OPT__(, ) __VA_ARGS__);  \
        }                                                                                           \
    } while (false)
#define TOLVANE_LOG_LIMITED_AT(level, target, format, ...)                                          \
    TOLVANE_LOG_LIMITED_EVERY_AT(level, target, ::core::log::LineLimit::default_burst,              \
                                 ::core::log::LineLimit::default_interval, format __VA_OPT__(, ) __VA_ARGS__)
#define TLOG_ERROR_LIMITED(target, ...) TOLVANE_LOG_LIMITED_AT(::core::log::Level::Error, target, __VA_ARGS__)
#define TLOG_WARN_LIMITED(target, ...) TOLVANE_LOG_LIMITED_AT(::core::log::Level::Warn, target, __VA_ARGS__)
#define TLOG_INFO_LIMITED(target, ...) TOLVANE_LOG_LIMITED_AT(::core::log::Level::Info, target, __VA_ARGS__)
#define TLOG_DEBUG_LIMITED(target, ...) TOLVANE_LOG_LIMITED_AT(::core::log::Level::Debug, target, __VA_ARGS__)
// With a burst and an interval of the call site's own: for lines a flood can cause thousands of
// times a second, where the count once a second says more than fifty copies.
#define TLOG_ERROR_LIMITED_EVERY(target, burst, interval, ...)                                      \
    TOLVANE_LOG_LIMITED_EVERY_AT(::core::log::Level::Error, target, burst, interval, __VA_ARGS__)
#define TLOG_WARN_LIMITED_EVERY(target, burst, interval, ...)                                       \
    TOLVANE_LOG_LIMITED_EVERY_AT(::core::log::Level::Warn, target, burst, interval, __VA_ARGS__)
#define TLOG_INFO_LIMITED_EVERY(target, burst, interval, ...)                                       \
    TOLVANE_LOG_LIMITED_EVERY_AT(::core::log::Level::Info, target, burst, interval, __VA_ARGS__)
#define TLOG_DEBUG_LIMITED_EVERY(target, burst, interval, ...)                                      \
    TOLVANE_LOG_LIMITED_EVERY_AT(::core::log::Level::Debug, target, burst, interval, __VA_ARGS__)
