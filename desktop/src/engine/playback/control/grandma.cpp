#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <array>

#include "core/log.hpp"
#include "core/overloaded.hpp"
#include "engine/osc/osc_packet.hpp"
#include "engine/playback/control/net.hpp"
#include "engine/playback/control/tasks.hpp"
#include "engine/playback/control/wire_forms.hpp"

namespace tolvane::engine::playback::control {
namespace {

using boost::system::error_code;
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

// Reads and discards until the console closes the connection or a read fails.
asio::awaitable<void> drain(tcp::socket& socket) {
    std::array<std::uint8_t, 1024> buffer{};
    for (;;) {
        const auto [error, size] = co_await socket.async_read_some(asio::buffer(buffer), as_result);
        if (error || size == 0) co_return;
    }
}

// One complete exchange: connect, the login and command line, a short drain, close. The line
// carries the password: it never reaches a log record.
asio::awaitable<void> grandma2_exchange(const ControlEnvironment& env, const DeviceGrandMA2& device,
                                        std::string_view command) {
    using namespace asio::experimental::awaitable_operators;
    const auto line = grandma2_command_line(device.user, device.pass, command);
    if (!line) {
        TLOG_WARN(log_target, "grandMA2: command not sent to {}: {}", device.ip, grandma2_refusal_text(line.error()));
        co_return;
    }
    auto connected =
        co_await connect_tcp(env, socket_address_text(device.ip, env.settings.grandma2_port), env.settings.grandma2_connect_timeout);
    if (!connected) {
        TLOG_WARN(log_target, "grandMA2: failed to connect to {}", device.ip);
        co_return;
    }
    tcp::socket socket = std::move(*connected);
    const auto [write_error, written] = co_await asio::async_write(socket, asio::buffer(*line), as_result);
    (void)written;
    error_code ignored;
    if (write_error) {
        TLOG_WARN(log_target, "grandMA2: failed to write: {}", write_error.message());
        socket.close(ignored);
        co_return;
    }
    asio::steady_timer limit(co_await asio::this_coro::executor, env.settings.grandma2_drain);
    co_await (drain(socket) || limit.async_wait(as_result));
    socket.shutdown(tcp::socket::shutdown_send, ignored);
    socket.close(ignored);
}

}  // namespace

asio::awaitable<bool> send_grandma_command(const ControlEnvironment& env, std::string_view device_id,
                                           const std::optional<ControlDeviceKind>& kind, std::string_view command) {
    const auto lock = env.locks->lock_for(device_id);
    auto guard = co_await lock->lock();
    if (!kind) co_return false;
    if (const auto* ma2 = std::get_if<DeviceGrandMA2>(&*kind)) {
        co_await grandma2_exchange(env, *ma2, command);
        co_return true;
    }
    if (const auto* ma3 = std::get_if<DeviceGrandMA3>(&*kind)) {
        co_await deliver_osc_packet(env, device_id, osc::osc_cmd_message(command),
                                    socket_address_text(ma3->ip, ma3->port));
        co_return true;
    }
    co_return false;
}

}  // namespace tolvane::engine::playback::control
