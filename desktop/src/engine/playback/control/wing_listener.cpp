/*
 * Runs the connection to a Wing console over UDP: a periodic tick sends the query, and on request
 * a subscription before it, while each datagram that comes back is decoded and its GPIO presses
 * become transport commands for the main window. start_wing_listener only packs its arguments and
 * hands run_wing_listener to start_connection_task. The tick and the answer handler share
 * last_heard and the UDP target, which live in the coroutine's frame for as long as run_udp_loop
 * is awaited.
 */
#include <array>
#include <chrono>

#include "core/debug_quote.hpp"
#include "core/log.hpp"
#include "core/log_limit.hpp"
#include "engine/osc/osc_packet.hpp"
#include "engine/playback/control/net.hpp"
#include "engine/playback/control/tasks.hpp"
#include "runtime/engine.hpp"

namespace tolvane::engine::playback::control {
namespace {

// The console reports GPIO n at "/$ctl/gpio/n/gpstate". Rows in the order A to D.
struct GpioRow {
    std::string_view address;
    TransportCommand command;
};
constexpr std::array<GpioRow, 4> gpio_rows{{
    {"/$ctl/gpio/1/gpstate", TransportCommand::Play},
    {"/$ctl/gpio/2/gpstate", TransportCommand::Stop},
    {"/$ctl/gpio/3/gpstate", TransportCommand::Previous},
    {"/$ctl/gpio/4/gpstate", TransportCommand::Next},
}};

// Non-zero is a press, so pushing and letting go gives one command, not two:
// "/$ctl/gpio/2/gpstate" with 1 gives Stop, with 0 nothing. No earlier state is kept, so a
// repeated 1 gives the command again.
std::optional<TransportCommand> gpio_push(const osc::OscMessage& message) {
    // A NaN state counts as pressed: only 0 is a release.
    if (!message.value || *message.value == 0.0) return std::nullopt;
    for (const auto& row : gpio_rows)
        if (message.address == row.address) return row.command;
    return std::nullopt;
}

asio::awaitable<void> run_wing_listener(EnvironmentRef env, std::string device_id, std::string address,
                                        PacketSender own, runtime::CancellationToken token, PacketReceiver packets,
                                        MainWindowSender events, bool subscribe) {
    RegistryExit exit{*env->registry, device_id, own};
    TLOG_INFO(log_target, "Wing: sending OSC to {}", address);
    // Both results are dereferenced unchecked, so an edited text must still parse as an OSC
    // message.
    const Packet subscribe_packet = *osc::osc_message_from_text("/*S", false);
    const Packet query_packet = *osc::osc_message_from_text("/?", false);
    UdpTarget target{.label = "Wing"};
    // Starts at now, so that a console gets the full wing_silence to answer before it counts as
    // silent.
    auto last_heard = std::chrono::steady_clock::now();

    UdpLoopHandlers handlers{
        .on_tick = [&]() -> asio::awaitable<void> {
            if (std::chrono::steady_clock::now() - last_heard > env->settings.wing_silence) {
                // Guards only the warning: the socket drop below is repeated on each tick until a
                // datagram arrives.
                if (target.answering) {
                    target.answering = false;
                    TLOG_WARN(log_target, "Wing: {} stopped answering", address);
                }
                // A silent console may have lost our address: the next send opens a new socket.
                drop_socket(target);
            }
            if (subscribe) co_await send_datagram(*env, target, address, subscribe_packet);
            co_await send_datagram(*env, target, address, query_packet);
        },
        .on_answer = [&](std::span<const std::uint8_t> datagram, const udp::endpoint& source) -> asio::awaitable<void> {
            // Set before decoding: even an undecodable datagram shows that the console is there.
            last_heard = std::chrono::steady_clock::now();
            const auto messages = osc::decode_osc_packet(datagram);
            if (!messages) {
                TLOG_WARN_LIMITED(log_target, "Wing: undecodable packet from {}: {}", endpoint_text(source),
                                  osc::osc_decode_error_text(messages.error()));
                co_return;
            }
            // One packet may carry several messages; they are handled in order, and each press
            // sends its own event.
            for (const auto& message : *messages) {
                if (message.address.starts_with("/$ctl")) {
                    if (message.value)
                        TLOG_INFO_LIMITED(log_target, "Wing: received {} {}", core::log_excerpt(message.address),
                                          *message.value);
                    else
                        TLOG_INFO_LIMITED(log_target, "Wing: received {} {}", core::log_excerpt(message.address),
                                          "(no number)");
                }
                if (const auto command = gpio_push(message))
                    events.send(TransportCommandEvent{*command, std::chrono::steady_clock::now()});
            }
            co_return;
        },
    };
    co_await run_udp_loop(*env, target, address, token, packets, env->settings.wing_tick_period, std::move(handlers));
}

}  // namespace

void start_wing_listener(EnvironmentRef env, std::string device_id, std::string address, bool subscribe,
                         runtime::CancellationToken token, MainWindowSender events) {
    // Moves the captured arguments out, so it can be called once only, and, as it captures by
    // reference, only before start_wing_listener returns.
    auto run = [&](EnvironmentRef environment, PacketSender own, PacketReceiver packets) {
        return run_wing_listener(std::move(environment), std::move(device_id), std::move(address), std::move(own),
                                 std::move(token), std::move(packets), std::move(events), subscribe);
    };
    start_connection_task(std::move(env), device_id, run);
}

}  // namespace tolvane::engine::playback::control
