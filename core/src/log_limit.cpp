#include "core/log_limit.hpp"

namespace core::log {
namespace {

std::atomic<std::uint64_t> limits_generation{0};

}  // namespace

void restart_line_limits() noexcept { limits_generation.fetch_add(1, std::memory_order_relaxed); }

LineLimit::LineLimit(Level level, std::string_view target, std::string_view kind, std::size_t burst,
                     std::chrono::steady_clock::duration interval, Clock now)
    : level_(level), target_(target), kind_(kind), burst_(burst), interval_(interval), now_(std::move(now)) {}

std::chrono::steady_clock::time_point LineLimit::now() const {
    return now_ ? now_() : std::chrono::steady_clock::now();
}

bool LineLimit::admit() {
    std::uint64_t ended = 0;
    bool admitted = false;
    {
        std::lock_guard lock(mutex_);
        const auto t = now();
        if (const auto generation = limits_generation.load(std::memory_order_relaxed); generation != generation_) {
            generation_ = generation;
            started_ = false;
            suppressed_ = 0;
        }
        // An interval starts with the first line after the last one ended, so a quiet kind costs
        // nothing and a flood is written as `burst` lines and one count per interval.
        if (!started_ || t - interval_start_ >= interval_) {
            ended = suppressed_;
            started_ = true;
            interval_start_ = t;
            written_ = 0;
            suppressed_ = 0;
        }
        admitted = written_ < burst_;
        if (admitted) {
            ++written_;
        } else {
            ++suppressed_;
        }
    }
    // Written outside the lock: a sink may be slow, and other senders need not wait for it.
    write_suppressed(ended);
    return admitted;
}

void LineLimit::flush() {
    std::uint64_t ended = 0;
    {
        std::lock_guard lock(mutex_);
        ended = suppressed_;
        started_ = false;
        written_ = 0;
        suppressed_ = 0;
    }
    write_suppressed(ended);
}

void LineLimit::write_suppressed(std::uint64_t count) const {
    if (count == 0) return;
    TOLVANE_LOG_AT(level_, target_, "{} more \"{}\" lines suppressed", count, kind_);
}

}  // namespace core::log
