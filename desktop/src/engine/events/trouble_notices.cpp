/*
 * Turns repeated trouble reports into one text when an episode starts and one when it ends.
 * occurred() opens or extends an episode, ended() closes the quiet ones, and both work on the same
 * table under the mutex.
 */
#include "engine/events/trouble_notices.hpp"

#include <fmt/format.h>

namespace tolvane::engine {

namespace {
constexpr std::string_view others_name = "other addresses";
}

std::optional<std::string> TroubleNotices::occurred(std::string_view source, Clock::time_point now, std::uint64_t count) {
    const std::lock_guard lock(mutex_);
    auto it = open_.find(source);
    Episode* episode = it != open_.end() ? &it->second : nullptr;
    std::string_view named = source;
    bool fresh = false;
    // With a limit of 4, a fifth source joins the shared episode; it gets its own, with a new
    // start text, if it reports after ended() has freed a place.
    if (!episode && open_.size() < source_limit_) {
        episode = &open_.emplace(std::string(source), Episode{now, now, 0}).first->second;
        fresh = true;
    } else if (!episode) {
        fresh = !others_;
        if (fresh) others_ = Episode{now, now, 0};
        episode = &*others_;
        named = others_name;
    }
    episode->last = now;
    episode->count += count;
    if (!fresh) return std::nullopt;
    return fmt::format("{} {} {}", what_, preposition_, named);
}

std::vector<std::string> TroubleNotices::ended(Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    const auto text = [&](std::string_view source, const Episode& e) {
        // Measured to the last report, not to `now`, so the quiet wait is left out. Fractions are
        // cut: reports at 0 s and 3.9 s give 3.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(e.last - e.started).count();
        return fmt::format("{} {} {} ended ({} in {} s)", what_, preposition_, source, e.count, seconds);
    };
    for (auto it = open_.begin(); it != open_.end();) {
        if (now - it->second.last < quiet_) {
            ++it;
            continue;
        }
        // Built before the erase, because the text reads the key and episode in place.
        texts.push_back(text(it->first, it->second));
        it = open_.erase(it);
    }
    if (others_ && now - others_->last >= quiet_) {
        texts.push_back(text(others_name, *others_));
        others_.reset();
    }
    return texts;
}

bool TroubleNotices::active() const {
    const std::lock_guard lock(mutex_);
    return !open_.empty() || others_;
}

}  // namespace tolvane::engine
