/*
 * Keeps a table of desks keyed by sender address and announced port, and turns it into a sorted
 * list for display. `hear` adds, renames or refreshes entries and marks visible changes in
 * `table_changed_`; `settle` consumes that mark, drops stale entries and compares the result with
 * the list it last returned. `open_failed` and `opened` share a separate flag that limits repeated
 * warnings.
 */
#include "engine/send/desk_discovery.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "engine/dezuvodo_names.hpp"

namespace tolvane::engine::send {

bool operator<(const ReceivingDesk& a, const ReceivingDesk& b) {
    // std::string compares as unsigned bytes, so UTF-8 sorts by code point.
    return std::tie(a.name, a.address) < std::tie(b.name, b.address);
}

// Without `own_port` no announcement is taken for this desk's own, whatever its address.
DeskDiscovery::DeskDiscovery(LocalAddresses local, std::optional<std::uint16_t> own_port)
    : local_(std::move(local)), own_port_(own_port) {}

void DeskDiscovery::hear(const Ipv4& sender, const remote_protocol::Ping& ping, runtime::TimePoint now) {
    std::string name = clean_display_text(ping.name);
    const Ipv4Endpoint key{sender, ping.port};
    // Another copy of the system on this computer (another port) is a desk like any other.
    if (own_port_ && *own_port_ == ping.port &&
        std::ranges::find(local_.addresses, ipv4_text(sender)) != local_.addresses.end())
        return;
    auto found = heard_desks_.find(key);
    if (found == heard_desks_.end()) {
        // Stops new keys only: with a full table, known desks still reach the refresh below. Room
        // returns when `settle` forgets an entry.
        if (heard_desks_.size() >= max_desks) return;
        heard_desks_.emplace(key, Heard{std::move(name), now});
        table_changed_ = true;
        return;
    }
    // A mere refresh changes nothing visible.
    if (found->second.name != name) {
        found->second.name = std::move(name);
        table_changed_ = true;
    }
    // Also runs when the name is unchanged, since this time alone keeps the entry alive.
    found->second.last_heard = now;
}

std::optional<std::vector<ReceivingDesk>> DeskDiscovery::settle(runtime::TimePoint now) {
    // Reading the mark also clears it, so each change is weighed once.
    const bool changed = std::exchange(table_changed_, false);
    // The limit is inclusive: an entry last heard exactly 5 s ago goes, one heard 4.9 s ago stays.
    const auto forgotten =
        std::erase_if(heard_desks_, [&](const auto& entry) { return now - entry.second.last_heard >= forget_after; });
    if (!changed && forgotten == 0) return std::nullopt;
    auto list = publish();
    // Catches changes that cancel out, such as a desk renamed from A to B and back between two
    // calls.
    if (list == last_written_) return std::nullopt;
    last_written_ = list;
    return list;
}

std::vector<ReceivingDesk> DeskDiscovery::publish() const {
    std::vector<ReceivingDesk> list;
    list.reserve(heard_desks_.size());
    for (const auto& [address, heard] : heard_desks_) list.push_back(ReceivingDesk{address, heard.name});
    // The map iterates in address order, so sorting by name is a step of its own.
    std::sort(list.begin(), list.end());
    return list;
}

std::optional<std::string> DeskDiscovery::open_failed(std::string_view error) {
    // The exchange returns the old flag: false for the first failure, which yields the text, then
    // true until `opened` resets it.
    if (std::exchange(open_failure_logged_, true)) return std::nullopt;
    return fmt::format("send: discovery listener failed: {}", error);
}

}  // namespace tolvane::engine::send
