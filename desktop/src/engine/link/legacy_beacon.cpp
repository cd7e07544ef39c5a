/*
 * Turns beacons of the retired plug-in into user notices: a coroutine receives datagrams, a filter
 * it owns decides which sender gets a text, and the text goes to the link service's channel as a
 * warning. The filter lives as long as the coroutine, so a restarted listener may report the same
 * computer again. A port that cannot be opened is logged and ends the listener.
 */
#include "engine/link/legacy_beacon.hpp"

#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/experimental/as_tuple.hpp>

#include "core/log.hpp"
#include "engine/link/link_stats.hpp"

namespace tolvane::engine::link {

namespace asio = boost::asio;
using asio::ip::udp;
using core::log::kv;

// Where the plug-in that replaced the bridge is offered.
constexpr std::string_view plugin_page = "https://orrinlink.example/plugin";

std::optional<std::string> LegacyBeacons::notice_for(std::span<const std::uint8_t> d, const std::string& ip) {
    // The size test must come first, as the later tests read up to byte 5; byte 4 is not looked
    // at.
    if (d.size() < 6 || d[0] != 'T' || d[1] != 'V' || d[2] != 'B' || d[3] != 'R' || d[5] != 1) return std::nullopt;
    // With 64 addresses stored even a new one gets no notice, which also bounds the set.
    if (reported_.size() > 63 || reported_.contains(ip)) return std::nullopt;
    reported_.insert(ip);
    return "Tolvane Bridge at " + ip + " is no longer supported: install the Orrin Link plugin from " +
           std::string(plugin_page);
}

asio::awaitable<void> legacy_beacon_listener(LinkServiceSender service, std::uint16_t port) {
    auto ex = co_await asio::this_coro::executor;
    auto opened = orrinlink::open_link_socket(port);
    udp::socket socket(ex);
    boost::system::error_code ec;
    // `opened` keeps the descriptor until the release below: after a failed assign it still owns
    // it, after a good one there must not be two owners.
    if (opened) socket.assign(udp::v4(), opened->fd(), ec);
    if (!opened || ec) {
        TLOG_INFO(link_log_target, "old DIR Edovir port unavailable, no notice for old plugins",
                  kv("err", opened ? ec.message() : opened.error().message()));
        co_return;
    }
    (void)opened->release();
    std::vector<std::uint8_t> buffer(2048);
    LegacyBeacons beacons;
    asio::steady_timer pause(ex);
    while (!service.is_closed()) {
        udp::endpoint from;
        const auto [error, size] =
            co_await socket.async_receive_from(asio::buffer(buffer), from, asio::experimental::as_tuple(asio::use_awaitable));
        if (error) {
            // An error that keeps coming back would otherwise spin this loop.
            pause.expires_after(std::chrono::milliseconds(250));
            co_await pause.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
            continue;
        }
        const std::string ip = from.address().to_string();
        if (auto text = beacons.notice_for(std::span(buffer).first(size), ip)) {
            TLOG_WARN(link_log_target, "old DIR Edovir plugin beaconing", kv("from", ip));
            service.send(LinkNotice{1, std::move(*text)});
        }
    }
}

}  // namespace tolvane::engine::link
