/*
 * Keeps a UDP exchange going for each OSC device and routes packets to it. The start function
 * hands a coroutine to start_connection_task, and that coroutine stays inside run_udp_loop until
 * the loop ends. Deliveries try the registry first, and a packet that comes back goes out through
 * a short-lived target instead.
 */
#include "core/log.hpp"
#include "engine/osc/osc_packet.hpp"
#include "engine/playback/control/net.hpp"
#include "engine/playback/control/tasks.hpp"
#include "runtime/engine.hpp"

namespace tolvane::engine::playback::control {
namespace {

asio::awaitable<void> run_osc_connection(EnvironmentRef env, std::string device_id, std::string address,
                                         PacketSender own, PacketReceiver packets, runtime::CancellationToken token) {
    RegistryExit exit{*env->registry, device_id, own};
    TLOG_INFO(log_target, "OSC: sending to {}", address);
    UdpTarget target{.label = "OSC"};
    const Packet keepalive = osc::osc_keepalive_bundle();
    // on_tick captures target, address and keepalive by reference; they live in this coroutine's
    // frame, which outlasts the awaited loop.
    UdpLoopHandlers handlers{
        .on_tick = [&]() -> asio::awaitable<void> { co_await send_datagram(*env, target, address, keepalive); },
        // Answers only keep the answering flag, which the loop has already done.
        .on_answer = [](std::span<const std::uint8_t>, const udp::endpoint&) -> asio::awaitable<void> { co_return; },
    };
    co_await run_udp_loop(*env, target, address, token, packets, env->settings.osc_keepalive_period,
                          std::move(handlers));
}

}  // namespace

void start_osc_connection(EnvironmentRef env, std::string device_id, std::string address,
                          runtime::CancellationToken token) {
    // run moves the captured locals out, so it may be called once only, and before this function
    // returns. The coroutine takes them by value and owns them from then on.
    auto run = [&](EnvironmentRef environment, PacketSender own, PacketReceiver packets) {
        return run_osc_connection(std::move(environment), std::move(device_id), std::move(address), std::move(own),
                                  std::move(packets), std::move(token));
    };
    start_connection_task(std::move(env), device_id, run);
}

asio::awaitable<void> deliver_osc_packet(const ControlEnvironment& env, std::string_view device_ref, Packet packet,
                                         std::string_view address) {
    // An empty result means the packet was queued for the device's task; sending here as well
    // would deliver it twice.
    auto returned = env.registry->send(device_ref, std::move(packet));
    if (!returned) co_return;
    UdpTarget one_off{.label = "OSC"};
    co_await send_datagram(env, one_off, address, *returned);
}

}  // namespace tolvane::engine::playback::control
