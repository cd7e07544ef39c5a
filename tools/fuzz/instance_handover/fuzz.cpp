// The hand-over listener reads whatever a local process sends, and a later copy reads whatever
// the port file holds. The first byte picks which; neither may crash, and a port file that
// parses names a port and keeps the rest as the token.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "process/instance.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        auto parsed = tolvane::instance::parse_port_file(text);
        if (parsed && text.find(' ') == std::string_view::npos) std::abort();
    } else {
        auto handed = tolvane::instance::read_handover(text, "0123456789abcdef0123456789abcdef");
        if (handed && !text.starts_with("Tolvane launch\n0123456789abcdef0123456789abcdef\n")) std::abort();
        if (handed && *handed && !(*handed)->starts_with("/")) std::abort();
    }
    return 0;
}
