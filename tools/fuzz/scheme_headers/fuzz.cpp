// The two headers the page sets on its scheme requests: "tarsin-data" (a page event) and
// "x-tarsin-data" (a file-dialog request). The first byte picks the header.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "webview_shell/file_upload.hpp"
#include "webview_shell/protocol.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string value(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        auto request = webview_shell::decode_file_dialog_header(value);
        if (request) {
            webview_shell::merge_chosen_files(*request, {"a", "b"}, [](const std::string& p) {
                return std::optional<webview_shell::FileRecord>(webview_shell::FileRecord{p, 1, 2, std::nullopt});
            });
            (void)webview_shell::write_file_dialog_request(*request);
            (void)webview_shell::dialog_filter(request->accept);
        }
    } else {
        webview_shell::HttpRequest r;
        r.headers = {{"tarsin-data", value}};
        (void)webview_shell::handle_event_request(r, [](const reactive::PageEvent&) { return false; });
    }
    return 0;
}
