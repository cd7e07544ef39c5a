// The request target of an edit socket upgrade comes from any local process.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "webview_shell/edits.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view target(reinterpret_cast<const char*>(data), size);
    (void)webview_shell::parse_edit_socket_target(target, "a-key-of-the-right-length==");
    return 0;
}
