// Request headers arrive from any client, in pieces. Wherever a look at the growing bytes stops,
// the header's end is found where one look at all of them finds it, and it ends in a blank line;
// a header without a line that begins with a space or a tab is never called folded; the
// Transfer-Encoding check takes any list of values; the login tokens read from Cookie values are
// at most four, none empty, each a piece of one value without a ';'.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "server/remote_logins.hpp"
#include "server/text_rules.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvane::server;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto whole = header_length(bytes);
    if (whole && (*whole > size || bytes.substr(*whole - 4, 4) != "\r\n\r\n")) __builtin_trap();
    // Grown by the first byte's worth at a time: each look starts where the last one stopped.
    const std::size_t step = size == 0 ? 1 : 1 + data[0] % 64;
    std::optional<std::size_t> found;
    for (std::size_t seen = 0, looked = 0; !found && seen < size; looked = seen) {
        seen = std::min(size, seen + step);
        found = header_length(bytes.substr(0, seen), looked);
    }
    if (found != whole) __builtin_trap();

    const auto header = bytes.substr(0, whole.value_or(size));
    bool continued = false;
    for (std::size_t i = 1; i < header.size(); ++i)
        continued = continued || (header[i - 1] == '\n' && (header[i] == ' ' || header[i] == '\t'));
    if (has_folded_line(header) != continued) __builtin_trap();

    // Each line a Transfer-Encoding value.
    std::vector<std::string_view> values;
    for (std::string_view rest = bytes; !rest.empty();) {
        const auto cut = rest.find('\n');
        values.push_back(rest.substr(0, cut));
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
    (void)transfer_coding_acceptable(values);

    // The same lines as Cookie values.
    const auto tokens = login_tokens(values);
    if (tokens.size() > 4) __builtin_trap();
    for (const auto token : tokens) {
        if (token.empty() || token.find(';') != std::string_view::npos) __builtin_trap();
        if (token.data() < bytes.data() || token.data() + token.size() > bytes.data() + bytes.size()) __builtin_trap();
    }
    return 0;
}
