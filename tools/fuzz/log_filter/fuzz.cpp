// The log filter comes from an environment variable that anyone starting the program can set.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view spec(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> errors;
    const auto filter = core::log::Filter::parse(spec, &errors);
    // Whatever was parsed must answer queries for any target, including the filter text itself.
    (void)filter.enabled(core::log::Level::Info, spec);
    (void)filter.enabled(core::log::Level::Trace, "Tolvane::engine");
    (void)filter.max_level();
    return 0;
}
