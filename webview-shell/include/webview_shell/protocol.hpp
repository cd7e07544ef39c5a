#pragma once
// The custom scheme "tarsin" of every window: routing, the index page with its bootstrap
// scripts, and the synchronous event route. UI thread only; the webview layer turns its requests
// into HttpRequest and answers with the HttpResponse (or, for a route that answers later, hands
// the responder on).
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/expected.hpp"
#include "reactive/event_data.hpp"
#include "webview_shell/http.hpp"

namespace webview_shell {

inline constexpr std::string_view scheme_name = "tarsin";
inline constexpr std::string_view start_url = "tarsin://index.html/";
// How the page sees its own origin: WebKitGTK presents the custom scheme unchanged.
inline constexpr std::string_view page_base_address = "tarsin://index.html/";

enum class Route { Index, Events, FileDialog, Asset };

// "/" exactly (query ignored) is the index; otherwise the path with every leading and trailing
// "/" removed must equal "__events" or "__file_dialog"; everything else is an asset.
Route route_of_path(std::string_view path);

// The built-in page: 329 bytes, CR LF line ends.
std::string_view default_index_page();

struct PageBootstrap {
    std::string root_name = "main";
    bool headless = false;
    std::string edit_socket_url;
    std::string edit_socket_key;
};

// The two module scripts inserted before "</body>": the interpreter with its transport, the
// async-events patch, the error reporter and the load handler; then the query channel module.
std::string module_loader(const PageBootstrap& page);

// The page text: custom head before the first "</head>", module loader before the first
// "</body>". Fails with "Head element to exist" / "Body element to exist".
core::expected<std::string, std::string> build_index_page(const std::optional<std::string>& custom_index,
                                                          const std::optional<std::string>& custom_head,
                                                          const PageBootstrap& page);

// Answers the index page (200, Content-Type text/html, Access-Control-Allow-Origin *). A custom
// index without the closing tags is a configuration error and stops the process.
HttpResponse index_response(const std::optional<std::string>& custom_index,
                            const std::optional<std::string>& custom_head, const PageBootstrap& page);

// The synchronous event route: reads the "tarsin-data" header (strict base64 of a PageEvent's
// UTF-8 JSON), runs `dispatch` and answers {"preventDefault":bool}. A missing or undecodable
// header answers 400 with its text; an event that does not read is logged and answered false.
using PageEventDispatch = std::function<bool(const reactive::PageEvent&)>;
HttpResponse handle_event_request(const HttpRequest& request, const PageEventDispatch& dispatch);

// The document-start script that cancels the page's context menu (332 characters).
std::string_view context_menu_script();

}  // namespace webview_shell
