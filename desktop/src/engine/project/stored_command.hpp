#pragma once
// A control track's command as the project file stores it: five texts (family, type, value,
// second value, duration). Reading never fails: unknown types and unreadable numbers fall back
// to defaults, an unknown family means no command.
#include <optional>
#include <string>
#include <string_view>

#include "core/duration.hpp"
#include "engine/control_command.hpp"

namespace tolvane::engine::project {

ControlCommand parse_control_command(std::string_view family, std::string_view type, std::string_view value,
                                     std::string_view value2, core::Duration duration);

// The attributes the writer puts on a `control` element for a command (none for no command).
struct StoredCommand {
    std::string family, type;
    std::optional<std::string> value, value2;
    std::optional<core::Duration> duration;
};
std::optional<StoredCommand> stored_command(const ControlCommand& command);

// The stored name of a mixer route ("InputToLr", ...).
std::string_view mixer_route_code(MixerRoute route) noexcept;

}  // namespace tolvane::engine::project
