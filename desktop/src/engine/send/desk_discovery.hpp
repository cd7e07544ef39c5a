#pragma once
// What the discovery listener knows and decides, without a socket or a clock of its own: the
// table of desks heard in the last five seconds (at most 32), this desk's own announcements
// left out, and the sorted list handed to the window only when it changed. Every sender address
// with its announced port is a row of its own: a name is only what a host claims, so two hosts
// announcing one name are both shown (with their addresses) and neither hides the other. The listener task feeds it announcements and wake-ups with the time of its executor's
// clock, so tests drive it with any times they like. One owner (the listener task); not
// thread-safe.
#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/send/http_client.hpp"
#include "engine/send/local_addresses.hpp"
#include "remote_protocol/remote_messages.hpp"
#include "runtime/clock.hpp"

namespace tolvane::engine::send {

// An IPv4 socket address, ordered octet by octet (first octet first), then by port.
struct Ipv4Endpoint {
    Ipv4 ip{};
    std::uint16_t port = 0;
    // The same address as the send takes it.
    DeskAddress desk_address() const { return DeskAddress{ipv4_text(ip), port}; }
    friend auto operator<=>(const Ipv4Endpoint&, const Ipv4Endpoint&) = default;
};

// A desk that can receive a project: the web server's address (the announcement's source
// address with the port it announced) and its cleaned name, possibly empty.
struct ReceivingDesk {
    Ipv4Endpoint address;
    std::string name;
    friend bool operator==(const ReceivingDesk&, const ReceivingDesk&) = default;
};
// By name (byte-wise, a prefix first), then by address.
bool operator<(const ReceivingDesk& a, const ReceivingDesk& b);

class DeskDiscovery {
public:
    static constexpr std::size_t max_desks = 32;
    static constexpr std::chrono::seconds forget_after{5};

    // `own_port`: this desk's web-server port if its server ran when the listener started.
    DeskDiscovery(LocalAddresses local, std::optional<std::uint16_t> own_port);

    // One decoded announcement from `sender`. This desk's own, and a new desk while 32 are
    // known, are dropped.
    void hear(const Ipv4& sender, const remote_protocol::Ping& ping, runtime::TimePoint now);

    // After every wake-up (tick, announcement, socket event): forgets desks not heard for five
    // seconds, and yields the new list when an entry was added, renamed or forgotten and the
    // list differs from the last one yielded.
    std::optional<std::vector<ReceivingDesk>> settle(runtime::TimePoint now);

    // The socket could not be opened: the warning to log, only for the first failure of a run.
    std::optional<std::string> open_failed(std::string_view error);
    // An open succeeded: the next failure is logged again.
    void opened() noexcept { open_failure_logged_ = false; }

    std::size_t size() const noexcept { return heard_desks_.size(); }

private:
    struct Heard {
        std::string name;
        runtime::TimePoint last_heard;
    };
    std::vector<ReceivingDesk> publish() const;

    LocalAddresses local_;
    std::optional<std::uint16_t> own_port_;
    std::map<Ipv4Endpoint, Heard> heard_desks_;
    bool table_changed_ = false;
    bool open_failure_logged_ = false;
    std::vector<ReceivingDesk> last_written_;
};

}  // namespace tolvane::engine::send
