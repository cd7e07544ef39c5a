// Control-track command texts come from project files, which arrive from other desks.
// Input: the type text, a line feed, then the value text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/control_command.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvane::engine;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find('\n');
    const std::string_view type = input.substr(0, split);
    const std::string_view value = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    // Reading never fails, and what is written reads back the same.
    const MidiCommand command = parse_midi_command(type, value);
    const auto [kind, text] = midi_command_kind_name(command);
    if (!(parse_midi_command(kind, text) == command)) __builtin_trap();
    if (const auto bytes = midi_command_bytes(command); bytes && bytes->empty()) __builtin_trap();

    (void)parse_hex_bytes(value);
    (void)control_action_osc(ActionFader{1, std::string(value)}, true);
    return 0;
}
