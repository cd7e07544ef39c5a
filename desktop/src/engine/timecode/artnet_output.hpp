#pragma once
// Art-Net timecode output: every 4 ms, each Output source with Art-Net on that has a new current
// frame sends one ArtTimeCode packet to the broadcast address of its adapter (or of every
// adapter). A named adapter that is not present makes the source wait, with one warning, until
// it appears; a Windows adapter name stored in a project never matches a Linux one.
#include <chrono>
#include <cstdint>
#include <set>
#include <string>

#include "engine/timecode/network_interfaces.hpp"

namespace runtime {
class EngineExecutor;
class BlockingPool;
}  // namespace runtime

namespace tolvane::engine::timecode {

// Which send results the output reports: a target's first failure, then nothing until a send
// to it succeeds again, which is reported once.
class ArtnetTargetReports {
public:
    enum class Report { None, Failing, Reachable };
    Report sent(const std::string& target, bool ok);

private:
    std::set<std::string, std::less<>> failing_;
};

struct ArtnetOutputConfig {
    std::uint16_t target_port = 6454;  // tests send to a receiver of their own
    InterfaceLister lister = list_system_adapters;
    std::chrono::milliseconds cycle{4};
};

// Starts the output task on the engine; it runs until the engine shuts down.
void spawn_artnet_output(runtime::EngineExecutor& engine, runtime::BlockingPool& pool, ArtnetOutputConfig config);

}  // namespace tolvane::engine::timecode
