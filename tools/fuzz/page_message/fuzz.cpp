// Page messages come from the page's script, which runs whatever a page can run.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "webview_shell/ipc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto message = webview_shell::read_ipc_message(text);
    if (!message) return 0;
    (void)webview_shell::parse_ipc_method(message->method);
    (void)webview_shell::read_query_result(message->params);
    (void)webview_shell::browser_open_href(message->params);
    return 0;
}
