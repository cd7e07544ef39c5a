#pragma once
// Art-Net timecode input: one UDP socket on port 6454 serves every Art-Net input source while
// any exists. Each source follows one sender at a time, by the sender's address
// (clock_hears_sender); the desk's own output, received back, is ignored; bad datagrams drop
// without a word.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>

#include "engine/timecode/network_interfaces.hpp"

namespace runtime {
class EngineExecutor;
class BlockingPool;
}  // namespace runtime

namespace tolvane::engine::timecode {

// The local port of the Art-Net output socket, 0 while there is none: how the input knows its own
// packets.
std::atomic<std::uint16_t>& artnet_send_port() noexcept;

// What one opening of the socket remembers.
class ArtnetReceiver {
public:
    // Applies one datagram received at `now_ns` to every Art-Net input source.
    void handle_datagram(std::span<const std::uint8_t> datagram, const std::string& sender_address,
                         std::uint16_t sender_port, std::uint64_t now_ns);

    std::set<std::string> own_addresses;

private:
    std::set<std::string, std::less<>> rate_warned_;
};

// How the listener answers a run of consecutive receive failures on one socket, so a broken
// socket never spins: a warning at the 1st and the 50th, a pause of 5 ms per failure up to
// 100 ms, and at the 50th a pause of 1 s and a new socket. A successful receive ends the run.
class ArtnetReceiveFailures {
public:
    struct Step {
        bool warn = false;
        std::chrono::milliseconds pause{0};
        bool reopen = false;
        friend bool operator==(const Step&, const Step&) = default;
    };

    Step failed() noexcept;
    void succeeded() noexcept { count_ = 0; }
    // Failures in the current run, the one just counted included.
    std::uint32_t count() const noexcept { return count_; }

private:
    std::uint32_t count_ = 0;
};

struct ArtnetInputConfig {
    std::uint16_t port = 6454;  // 0 in tests: any free port, reported in `listening_port`
    InterfaceLister lister = list_system_adapters;
    std::chrono::milliseconds tick{1000};
    std::chrono::milliseconds bind_retry{3000};
    std::shared_ptr<std::atomic<std::uint16_t>> listening_port = std::make_shared<std::atomic<std::uint16_t>>(0);
};

// Starts the input task on the engine; it runs until the engine shuts down. Address listings run
// on the blocking pool, which must outlive the engine's work.
void spawn_artnet_input(runtime::EngineExecutor& engine, runtime::BlockingPool& pool, ArtnetInputConfig config);

}  // namespace tolvane::engine::timecode
