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

namespace {

bool same_subnet(const Ipv4& a, const Ipv4& b, const Ipv4& mask) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (((a[i] ^ b[i]) & mask[i]) != 0) return false;
    }
    return true;
}

}  // namespace

int address_rank(const Ipv4& candidate, const LocalAddresses& local) {
    if (local.primary_ipv4) {
        for (const auto& subnet : local.ipv4_subnets) {
            if (subnet.address == *local.primary_ipv4 && same_subnet(candidate, *local.primary_ipv4, subnet.netmask))
                return 0;
        }
    }
    if (candidate[0] == 169 && candidate[1] == 254) return 2;
    return 1;
}

DeskDiscovery::DeskDiscovery(LocalAddresses local, std::optional<std::uint16_t> own_port)
    : local_(std::move(local)), own_port_(own_port) {}

void DeskDiscovery::hear(const Ipv4& sender, const shared_ui::Ping& ping, runtime::TimePoint now) {
    std::string name = clean_display_text(ping.name);
    const Ipv4Endpoint key{sender, ping.port};
    // Another copy of the system on this computer (another port) is a desk like any other.
    if (own_port_ && *own_port_ == ping.port &&
        std::ranges::find(local_.addresses, ipv4_text(sender)) != local_.addresses.end())
        return;
    auto found = heard_desks_.find(key);
    if (found == heard_desks_.end()) {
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
    found->second.last_heard = now;
}

std::optional<std::vector<ReceivingDesk>> DeskDiscovery::settle(runtime::TimePoint now) {
    const bool changed = std::exchange(table_changed_, false);
    const auto forgotten =
        std::erase_if(heard_desks_, [&](const auto& entry) { return now - entry.second.last_heard >= forget_after; });
    if (!changed && forgotten == 0) return std::nullopt;
    auto list = publish();
    if (list == last_written_) return std::nullopt;
    last_written_ = list;
    return list;
}

std::vector<ReceivingDesk> DeskDiscovery::publish() const {
    // One entry per (name, announced port): the best-ranked address, then the smallest.
    struct Choice {
        int rank;
        Ipv4 ip;
    };
    std::map<std::pair<std::string_view, std::uint16_t>, Choice> chosen;
    for (const auto& [key, heard] : heard_desks_) {
        const Choice candidate{address_rank(key.ip, local_), key.ip};
        auto [it, inserted] = chosen.try_emplace({heard.name, key.port}, candidate);
        if (!inserted && std::tie(candidate.rank, candidate.ip) < std::tie(it->second.rank, it->second.ip))
            it->second = candidate;
    }
    std::vector<ReceivingDesk> list;
    list.reserve(chosen.size());
    for (const auto& [group, choice] : chosen)
        list.push_back(ReceivingDesk{Ipv4Endpoint{choice.ip, group.second}, std::string(group.first)});
    std::sort(list.begin(), list.end());
    return list;
}

std::optional<std::string> DeskDiscovery::open_failed(std::string_view error) {
    if (std::exchange(open_failure_logged_, true)) return std::nullopt;
    return fmt::format("send: discovery listener failed: {}", error);
}

}  // namespace tolvane::engine::send
