#pragma once
// What the control connections and the command dispatch run on: the engine executor, the
// connection registry, the per-device command locks, the host-name resolver, the MIDI output and
// the ports and periods. Made once by the main window; shared by every task it starts.
//
// Brings in Asio: include it only from the control code's sources and its tests.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>

#include <memory>
#include <string>
#include <vector>

#include "core/expected.hpp"
#include "engine/playback/control/control_settings.hpp"
#include "engine/playback/control/engine_lock.hpp"
#include "engine/playback/control/registry.hpp"

namespace runtime {
class BlockingPool;
}

namespace tolvane::engine::playback::control {

// Host-name look-up. A literal address never reaches it.
class HostResolver {
public:
    virtual ~HostResolver() = default;
    // The addresses of `host` in the system's order, or the look-up's error text. Cancelling the
    // wait leaves a look-up in progress to finish on its own.
    virtual boost::asio::awaitable<core::expected<std::vector<boost::asio::ip::address>, std::string>> resolve(
        std::string host) = 0;
};

// The system resolver (getaddrinfo), run on `pool` so that no engine thread blocks. A finished
// look-up wakes its engine coroutine from the pool's thread, so the pool must outlive the resolver
// and end (joining its jobs) before the engine executor does.
std::shared_ptr<HostResolver> make_system_resolver(runtime::BlockingPool& pool);

struct ControlEnvironment {
    boost::asio::any_io_executor executor;
    std::shared_ptr<HostResolver> resolver;
    MidiOutput* midi = nullptr;  // none: every MIDI command fails as "missing or not connected"
    ControlConnectionRegistry* registry = &ControlConnectionRegistry::process_wide();
    DeviceCommandLocks* locks = &DeviceCommandLocks::process_wide();
    ControlSettings settings{};
};

}  // namespace tolvane::engine::playback::control
