/*
 * Builds the index page and answers the page's event requests. route_of_path sorts a request by
 * its path; the index route's page is made by putting the optional head and the module scripts
 * into an HTML text, and an event is decoded from a request header, dispatched, and answered with
 * whether to prevent the browser's default. Nothing is kept between calls.
 */
#include "webview_shell/protocol.hpp"

#include <fmt/format.h>

#include <cstdlib>

#include "core/base64.hpp"
#include "core/log.hpp"
#include "core/utf8.hpp"
#include "reactive/page_script.hpp"
#include "webview_shell/page_scripts.hpp"

namespace webview_shell {
namespace {

constexpr std::string_view protocol_log_target = "tarsin_desktop::webview";

// build_index_page looks for the closing head and body tags, not for the two HTML comments, so
// those tags must stay.
constexpr std::string_view index_page =
    "<!DOCTYPE html>\r\n"
    "<html>\r\n"
    "    <head>\r\n"
    "        <title>Tarsin app</title>\r\n"
    "        <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0, maximum-scale=1.0, "
    "user-scalable=no\">\r\n"
    "        <!-- CUSTOM HEAD -->\r\n"
    "    </head>\r\n"
    "    <body>\r\n"
    "        <div id=\"main\"></div>\r\n"
    "        <!-- MODULE LOADER -->\r\n"
    "    </body>\r\n"
    "</html>\r\n";

// A JavaScript string literal for a text of ours (JSON's escaping is valid JavaScript).
std::string js_string(std::string_view text) {
    // Bytes without a case below pass unchanged, UTF-8 sequences included. The quotes are part of
    // the result, so callers put it into the script as it is.
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '<': out += "\\u003c"; break;  // never closes the script element
            default: out += c;
        }
    }
    return out + "\"";
}

HttpResponse bad_request(std::string text) { return {400, {}, std::move(text)}; }

// For the log alone. The {:?} format quotes and escapes each text, so line breaks inside a header
// or the body do not break up the layout.
std::string debug_request(const HttpRequest& r) {
    std::string headers;
    for (const auto& [n, v] : r.headers) headers += fmt::format("\n    {:?}: {:?}", n, v);
    return fmt::format("Request {{\n  method: {},\n  uri: {},\n  version: HTTP/1.1,\n  headers: {{{}\n  }},\n  body: {:?}\n}}",
                       r.method, r.uri, headers, r.body);
}

}  // namespace

Route route_of_path(std::string_view path) {
    // Only the exact path "/" is the index; an empty path or "//" trims to nothing and ends as
    // Asset. Slashes at both ends do not matter for the other names: "/__events/" is Events, but
    // "/a/__events" is Asset.
    if (path == "/") return Route::Index;
    std::string_view trimmed = path;
    while (!trimmed.empty() && trimmed.front() == '/') trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
    if (trimmed == "__file_dialog") return Route::FileDialog;
    if (trimmed == "__events") return Route::Events;
    return Route::Asset;
}

std::string_view default_index_page() { return index_page; }

// The order matters: the interpreter's script comes first because the next line constructs
// NativeInterpreter, and the event patch follows because it changes that instance.
std::string module_loader(const PageBootstrap& page) {
    std::string out = "\n<script type=\"module\">\n";
    out += reactive::interpreter_script();
    out += fmt::format("\n    window.interpreter = new NativeInterpreter({}, {});\n", js_string(page_base_address),
                       page.headless ? "true" : "false");
    out += async_events_patch_script();
    out += error_reporter_script();
    // Module scripts run before the load event, so the handler is in place in time. If the page
    // has no element with the root name, initialize is neither run nor sent, but waitForRequest is
    // still called. Doubled braces are fmt's way of writing a single one.
    out += fmt::format(
        "    window.onload = function() {{\n"
        "        let rootElement = window.document.getElementById({});\n"
        "        if (rootElement != null) {{\n"
        "            window.interpreter.initialize(rootElement);\n"
        "            window.interpreter.sendIpcMessage(\"initialize\");\n"
        "        }}\n"
        "        window.interpreter.waitForRequest({}, {});\n"
        "    }}\n",
        js_string(page.root_name), js_string(page.edit_socket_url), js_string(page.edit_socket_key));
    // The query channel gets a module of its own, with its own scope for its classes and its
    // export.
    out += "</script>\n<script type=\"module\">\n";
    out += query_channel_script();
    out += "</script>\n";
    return out;
}

// The search is for lower-case tags, and the first match counts. A closing head tag is needed only
// when a custom head is given; a closing body tag is needed in every case.
core::expected<std::string, std::string> build_index_page(const std::optional<std::string>& custom_index,
                                                          const std::optional<std::string>& custom_head,
                                                          const PageBootstrap& page) {
    std::string text = custom_index ? *custom_index : std::string(index_page);
    if (custom_head) {
        auto at = text.find("</head>");
        if (at == std::string::npos) return core::unexpected(std::string("Head element to exist"));
        text.insert(at, *custom_head);
    }
    // Searched after the head went in, since that insertion moves everything behind it.
    auto at = text.find("</body>");
    if (at == std::string::npos) return core::unexpected(std::string("Body element to exist"));
    text.insert(at, module_loader(page));
    return text;
}

HttpResponse index_response(const std::optional<std::string>& custom_index,
                            const std::optional<std::string>& custom_head, const PageBootstrap& page) {
    auto text = build_index_page(custom_index, custom_head, page);
    // The built-in page has both tags, so only a custom index can end up here. There is no page to
    // show without it, and the process ends after the log line.
    if (!text) {
        TLOG_ERROR(protocol_log_target, "{}", text.error());
        std::abort();
    }
    return {200, {{"Content-Type", "text/html"}, {"Access-Control-Allow-Origin", "*"}}, std::move(*text)};
}

// The event travels as base64 in the tarsin-data header, not in the body. A header that is
// missing, not UTF-8 or not base64 is answered with 400 and its own text.
HttpResponse handle_event_request(const HttpRequest& request, const PageEventDispatch& dispatch) {
    auto header = request.header("tarsin-data");
    if (!header) return bad_request("tarsin-data header not set");
    if (!core::is_valid_utf8(*header)) return bad_request("tarsin-data header is not a valid (utf-8) string");
    auto decoded = core::base64_decode_strict(*header);
    if (!decoded) return bad_request("tarsin-data header is not a base64 string");
    bool prevented = false;
    auto event = reactive::read_page_event(*decoded);
    // Data that decodes but is no readable event is logged and still answered with 200 and
    // preventDefault false, so the browser carries on with its default action.
    if (!event) {
        const bool body_ok = core::is_valid_utf8(request.body);
        TLOG_ERROR(protocol_log_target, "Error parsing user_event: {}. \n Contents: {}, \nraw: {}", fmt::format("{:?}", event.error()),
                   body_ok ? fmt::format("Ok({:?})", request.body) : std::string("Err(invalid utf-8)"),
                   debug_request(request));
    } else {
        // Runs before the answer is built, as the page needs its result; true makes the page
        // cancel the default action.
        prevented = dispatch(*event);
    }
    return {200, {}, prevented ? "{\"preventDefault\":true}" : "{\"preventDefault\":false}"};
}

// Bare script text without script tags. It listens in the bubbling phase, so handlers on the
// page's own elements see the event before the browser's menu is suppressed.
std::string_view context_menu_script() {
    return "\n        if (document.addEventListener) {\n"
           "            document.addEventListener('contextmenu', function(e) {\n"
           "                e.preventDefault();\n"
           "            }, false);\n"
           "        } else {\n"
           "            document.attachEvent('oncontextmenu', function() {\n"
           "                window.event.returnValue = false;\n"
           "            });\n"
           "        }\n"
           "        ";
}

}  // namespace webview_shell
