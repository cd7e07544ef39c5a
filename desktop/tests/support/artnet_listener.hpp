#pragma once
// The Art-Net timecode input started for a test: an engine executor and a blocking pool of its
// own, the input spawned on them at construction, and the port it listens on once it has bound.
// Owned by the test's thread; the input's task runs on the engine's threads and in the pool.
// Ending it shuts the engine down, then ends the pool, then the engine, the order the input's
// pool jobs need however the test ends; call `shutdown` where the test needs the input gone sooner.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/timecode/artnet_input.hpp"
#include "runtime/blocking_pool.hpp"
#include "runtime/engine.hpp"
#include "wait_for.hpp"

namespace test_support {

class ArtnetListener {
public:
    // A lister for inputs that must learn no addresses of their own: as if the listing failed.
    static std::optional<std::vector<tolvane::engine::timecode::AdapterAddress>> no_adapters() { return std::nullopt; }

    explicit ArtnetListener(tolvane::engine::timecode::ArtnetInputConfig config, unsigned engine_threads = 1)
        : engine_(engine_threads), config_(std::move(config)) {
        tolvane::engine::timecode::spawn_artnet_input(engine_, pool_, config_);
    }
    ~ArtnetListener() { engine_.shutdown(); }
    ArtnetListener(const ArtnetListener&) = delete;
    ArtnetListener& operator=(const ArtnetListener&) = delete;

    // The bound port; 0 before the input binds and after it lets go.
    std::uint16_t port() const { return config_.listening_port->load(); }

    // Until the input listens on the configured port, or on any port when that was 0.
    bool wait_until_listening() const {
        return wait_for([this] { return config_.port == 0 ? port() != 0 : port() == config_.port; },
                        "the Art-Net input to listen");
    }

    void shutdown() { engine_.shutdown(); }

private:
    runtime::EngineExecutor engine_;
    runtime::BlockingPool pool_;  // ends after the engine's shutdown, before the engine
    tolvane::engine::timecode::ArtnetInputConfig config_;
};

}  // namespace test_support
