// OSC preset files are text files that users copy between machines and edit by hand.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/log.hpp"
#include "engine/osc_preset.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    core::log::remove_all_sinks();  // skipped lines warn; keep the fuzzer quiet
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto preset = tolvane::engine::parse_osc_preset(text);
    if (!preset) return 0;
    // What comes back keeps its promises: groups with entries, addresses starting with "/".
    if (preset->empty()) __builtin_trap();
    for (const auto& group : *preset) {
        if (group.entries.empty()) __builtin_trap();
        for (const auto& entry : group.entries) {
            if (entry.address.empty() || entry.address.front() != '/') __builtin_trap();
            if (entry.address.find("{}") != entry.address.rfind("{}")) __builtin_trap();
        }
    }
    return 0;
}
