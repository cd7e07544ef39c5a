/*
 * Sends the current frame of each running Art-Net output source as broadcast packets from one
 * endless coroutine. Each cycle takes the source list, idles if there is no source or no running
 * clock, refreshes the interface addresses when due, opens the socket if needed and then sends the
 * frames that changed. The socket's local port is published through artnet_send_port so the input
 * can recognise these packets when they come back. Per-source and per-target memory keeps
 * unchanged frames off the network and repeated warnings out of the log.
 */
#include "engine/timecode/artnet_output.hpp"

#include <boost/asio/detached.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>

#include <map>
#include <set>

#include "core/log.hpp"
#include "engine/timecode/artnet_input.hpp"
#include "engine/timecode/artnet_packet.hpp"
#include "engine/timecode/clock.hpp"
#include "engine/timecode/engine_jobs.hpp"
#include "runtime/engine.hpp"

namespace tolvane::engine::timecode {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;

constexpr std::string_view artnet_output_log_target = "Tolvane::engine::timecode::artnet";

asio::awaitable<void> wait_for(std::chrono::milliseconds d) {
    asio::steady_timer timer(co_await asio::this_coro::executor, d);
    co_await timer.async_wait(asio::use_awaitable);
}

asio::awaitable<void> artnet_output_loop(runtime::BlockingPool& pool, ArtnetOutputConfig config) {
    const auto ex = co_await asio::this_coro::executor;
    std::optional<udp::socket> socket;
    std::map<std::string, std::int64_t> last_sent_frame;
    std::map<std::string, std::string> interface_broadcasts;
    std::set<std::string> waiting_sources;
    ArtnetTargetReports target_reports;
    std::uint64_t refresh_counter = 0;
    asio::steady_timer timer(ex);
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        // Stepping from the last deadline, not from the present, keeps the time spent sending from
        // stretching the period.
        next += config.cycle;
        const auto now_steady = std::chrono::steady_clock::now();
        if (next < now_steady) next = now_steady;  // a late cycle does not burst
        timer.expires_at(next);
        co_await timer.async_wait(asio::use_awaitable);

        const std::vector<SourceRoute> sources = artnet_output_sources();
        if (sources.empty()) {
            if (socket) socket.reset();
            // With 0 published the input no longer takes any datagram for the desk's own. The
            // cleared state makes the next source start with a fresh address listing and a first
            // packet at once.
            artnet_send_port().store(0);
            last_sent_frame.clear();
            refresh_counter = 0;
            co_await wait_for(std::chrono::milliseconds(250));
            continue;
        }
        const bool any_running = std::any_of(sources.begin(), sources.end(), [](const SourceRoute& s) {
            const ClockHandle clock = find_timecode_clock(s.source_id);
            return clock && clock_current_frame(*clock);
        });
        if (!any_running) {
            // The socket stays open while no clock runs. Forgetting the sent frames lets a clock
            // that restarts on the same frame send it again.
            last_sent_frame.clear();
            refresh_counter = 0;
            co_await wait_for(std::chrono::milliseconds(20));
            continue;
        }
        // Only cycles with a running clock count, so the addresses are listed on the first such
        // cycle and then on every 250th after it.
        if (refresh_counter % 250 == 0) {
            // A named awaitable: g++ 12 destroys some temporaries of a co_await expression twice.
            auto listing = run_on_pool(pool, [lister = config.lister] { return list_interface_broadcasts(lister); });
            interface_broadcasts = co_await std::move(listing);
        }
        ++refresh_counter;
        if (!socket) {
            udp::socket s(ex);
            boost::system::error_code ec;
            s.open(udp::v4(), ec);
            // Port 0 lets the system pick a free port, which is read back and published before the
            // first packet leaves.
            if (!ec) s.bind(udp::endpoint(asio::ip::address_v4::any(), 0), ec);
            if (ec) {
                TLOG_WARN(artnet_output_log_target, "artnet: socket bind failed, retrying: {}", ec.message());
                co_await wait_for(std::chrono::milliseconds(3000));
                continue;
            }
            s.set_option(asio::socket_base::broadcast(true), ec);
            if (ec) TLOG_WARN(artnet_output_log_target, "artnet: set_broadcast failed: {}", ec.message());
            const auto local = s.local_endpoint(ec);
            artnet_send_port().store(ec ? 0 : local.port());
            socket.emplace(std::move(s));
        }
        for (const SourceRoute& source : sources) {
            // Looked up again, since the clock may have stopped or gone while the coroutine
            // waited.
            const ClockHandle clock = find_timecode_clock(source.source_id);
            const std::optional<std::int64_t> frame = clock ? clock_current_frame(*clock) : std::nullopt;
            if (!frame) {
                last_sent_frame.erase(source.source_id);
                continue;
            }
            // Cycles can come faster than frames, so an unchanged frame is skipped.
            if (const auto it = last_sent_frame.find(source.source_id); it != last_sent_frame.end() && it->second == *frame) {
                continue;
            }
            std::vector<std::string> targets;
            // No target means every listed interface, with the limited broadcast address when none
            // is listed; a named interface that is not listed leaves the targets empty.
            if (source.target.empty()) {
                for (const auto& [adapter, broadcast] : interface_broadcasts) targets.push_back(broadcast);
                if (targets.empty()) targets.push_back("255.255.255.255");
            } else if (const auto it = interface_broadcasts.find(source.target); it != interface_broadcasts.end()) {
                targets.push_back(it->second);
            }
            if (targets.empty()) {
                if (waiting_sources.insert(source.source_id).second) {
                    TLOG_WARN(artnet_output_log_target, "artnet: interface not available, waiting", core::log::kv("source", source.source_id),
                              core::log::kv("interface", source.target));
                }
                continue;
            }
            if (waiting_sources.erase(source.source_id) != 0) {
                TLOG_INFO(artnet_output_log_target, "artnet: interface back, sending", core::log::kv("source", source.source_id),
                          core::log::kv("interface", source.target));
            }
            // Recorded before the send, so a frame that fails is not retried; the next frame is
            // the next attempt.
            last_sent_frame[source.source_id] = *frame;
            const auto packet = encode_artnet_frame(*frame, clock->fps);
            for (const std::string& target : targets) {
                boost::system::error_code ec;
                const auto address = asio::ip::make_address_v4(target, ec);
                if (!ec) {
                    // The error lands in ec instead of being thrown, which would end the loop. A
                    // bad address skips the send and is reported below as a failure too.
                    co_await socket->async_send_to(asio::buffer(packet), udp::endpoint(address, config.target_port),
                                                   asio::redirect_error(asio::use_awaitable, ec));
                }
                switch (target_reports.sent(target, !ec)) {
                    case ArtnetTargetReports::Report::Reachable:
                        TLOG_INFO(artnet_output_log_target, "artnet: target reachable again", core::log::kv("target", target));
                        break;
                    case ArtnetTargetReports::Report::Failing:
                        TLOG_WARN(artnet_output_log_target, "artnet: send failed: {}", ec.message(), core::log::kv("target", target));
                        break;
                    case ArtnetTargetReports::Report::None: break;
                }
            }
        }
    }
}

}  // namespace

// Reports changes only: for one target the results ok, fail, fail, ok give None, Failing, None,
// Reachable.
ArtnetTargetReports::Report ArtnetTargetReports::sent(const std::string& target, bool ok) {
    if (ok) return failing_.erase(target) != 0 ? Report::Reachable : Report::None;
    return failing_.insert(target).second ? Report::Failing : Report::None;
}

void spawn_artnet_output(runtime::EngineExecutor& engine, runtime::BlockingPool& pool, ArtnetOutputConfig config) {
    runtime::spawn_on_strand(engine, artnet_output_loop(pool, std::move(config)), asio::detached);
}

}  // namespace tolvane::engine::timecode
