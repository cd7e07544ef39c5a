#pragma once
// Page-to-application messages ("user_event", "query", "browser_open", "initialize",
// "js_error") and the navigation policy of a window's page. The readers take outside input: a
// message that does not read exactly is dropped by the caller without a log line.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/expected.hpp"

namespace webview_shell {

// One message; params kept as compact JSON text so this header stays free of the JSON library.
struct IpcMessage {
    std::string method;
    std::string params;  // compact JSON
};

enum class IpcMethodKind { UserEvent, Query, BrowserOpen, Initialize, Other };

// {"method": string, "params": any} (other keys skipped) or ["method", params]. A repeated key
// anywhere, a missing key, a wrong type or anything but white space after the value is invalid.
core::expected<IpcMessage, std::string> read_ipc_message(std::string_view text);
IpcMethodKind parse_ipc_method(std::string_view method);

struct QueryResult {
    enum class Kind { Return, ReturnError, Send, Drop };
    std::uint64_t id = 0;
    Kind kind = Kind::Return;
    std::optional<std::string> data;  // compact JSON; none for Drop and a Return without value
};

// The params of "query": {"id": unsigned integer, "data": {"method": tag, "data": value}}.
core::expected<QueryResult, std::string> read_query_result(std::string_view params_json);

// The "href" of a "browser_open" when it is a string.
std::optional<std::string> browser_open_href(std::string_view params_json);
// Only these leave the page for the system's URL handler: the same list the navigation policy
// opens outside.
bool is_external_link(std::string_view url);

// Decides navigations of one webview. The first internal navigation passes; later ones (a
// reload, a link back to the page) are refused, unless recovery re-arms the flag before its own
// reload. External links go to the handler or the system browser.
class NavigationPolicy {
public:
    using Handler = std::function<bool(std::string_view url)>;
    using OpenExternal = std::function<void(std::string_view url)>;
    NavigationPolicy(Handler handler, OpenExternal open_external);

    bool allow(std::string_view url);
    // Lets the next internal navigation pass (recovery's reload of the index page).
    void rearm_internal() { internal_page_loaded_->store(false); }

private:
    std::shared_ptr<std::atomic<bool>> internal_page_loaded_;
    Handler handler_;
    OpenExternal open_external_;
};

}  // namespace webview_shell
