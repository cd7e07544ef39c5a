// Texts of an output that come from project files and network peers: the number at the end of an
// output's name (the add-several popup continues after it), a channel choice, a link peer's id,
// and a picked count (a latency in frames, a timecode input's channel). Input: the prefix, a NUL,
// then the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "engine/link/link_rename.hpp"
#include "engine/project/ops/output_edits.hpp"
#include "engine/project/value_forms.hpp"

namespace {

// The hyphenated lower-case text of an id.
std::string uuid_text(const orrinlink::PeerId& id) {
    std::string out;
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += fmt::format("{:02x}", static_cast<unsigned>(id[i]));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto nul = input.find('\0');
    const std::string_view prefix = nul == std::string_view::npos ? std::string_view{} : input.substr(0, nul);
    const std::string_view text = nul == std::string_view::npos ? input : input.substr(nul + 1);
    namespace ops = tolvane::engine::project_ops;

    // A number is only read from digits at the very end of the name.
    if (const auto number = ops::parse_numbered_name(prefix, text)) {
        const std::string digits = fmt::format("{}", *number);
        std::string_view tail = text;
        while (!tail.empty() && tail.front() != '+' && (tail.front() < '0' || tail.front() > '9')) tail.remove_prefix(1);
        if (tail.empty() || text.back() < '0' || text.back() > '9') __builtin_trap();
    }

    // A channel that is read is written back the same way, less any "+" and leading zeros.
    const std::int32_t channel = ops::parse_channel_text(text);
    if (channel != 0 && ops::parse_channel_text(fmt::format("{}", channel)) != channel) __builtin_trap();

    // An id that is read reads the same from its own text.
    if (const auto id = tolvane::engine::link::parse_uuid_text(text)) {
        const auto again = tolvane::engine::link::parse_uuid_text(uuid_text(*id));
        if (!again || *again != *id) __builtin_trap();
    }
    // A picked count is "+"? then digits only, never above its limit, and reads back from its text.
    if (const auto count = tolvane::engine::project::parse_unsigned_digits(text, 0xffffffffu)) {
        if (*count > 0xffffffffu || text.empty()) __builtin_trap();
        for (const char c : text.substr(text.front() == '+' ? 1 : 0))
            if (c < '0' || c > '9') __builtin_trap();
        if (tolvane::engine::project::parse_unsigned_digits(fmt::format("{}", *count), 0xffffffffu) != count)
            __builtin_trap();
    }
    return 0;
}
