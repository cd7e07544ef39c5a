#pragma once
// What the operator is told of one kind of trouble that comes over the network (GOs refused by
// the play interval, wrong remote passwords, datagrams the system dropped): one notice when it
// starts from a source (an address, or a port where the system cannot say who sent), and one
// when it has ended, that is when nothing more came from that source for `quiet`. The log keeps
// its own bounded lines; these are for the notification list, so a flood gives two notices per
// source, not one per datagram. At most `source_limit` sources are followed one by one; the others
// share one episode ("other addresses"), so a flood from thousands of addresses still tells a
// handful of notices.
//
// Any thread: one lock, held briefly. The owner calls `ended` now and then (every second, say).
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::engine {

class TroubleNotices {
public:
    using Clock = std::chrono::steady_clock;
    // `what` names the trouble in both texts: "{what} from {source}" when it starts,
    // "{what} from {source} ended ({count} in {seconds} s)" when it ends ("at" for "from" where
    // the source is a place, not a sender).
    explicit TroubleNotices(std::string what, std::string_view preposition = "from",
                            std::chrono::milliseconds quiet = std::chrono::seconds(10), std::size_t source_limit = 4)
        : what_(std::move(what)), preposition_(preposition), quiet_(quiet), source_limit_(source_limit) {}

    // `count` more from `source` at `now`: the start notice's text when this begins an episode.
    std::optional<std::string> occurred(std::string_view source, Clock::time_point now, std::uint64_t count = 1);
    // The end texts of the episodes quiet for `quiet` at `now`, which are forgotten.
    std::vector<std::string> ended(Clock::time_point now);
    // Whether an episode is still open (its owner may stop looking once none is).
    bool active() const;

private:
    struct Episode {
        Clock::time_point started, last;
        std::uint64_t count = 0;
    };
    std::string what_;
    std::string preposition_;
    std::chrono::milliseconds quiet_;
    std::size_t source_limit_;
    mutable std::mutex mutex_;
    std::map<std::string, Episode, std::less<>> open_;
    std::optional<Episode> others_;
};

}  // namespace tolvane::engine
