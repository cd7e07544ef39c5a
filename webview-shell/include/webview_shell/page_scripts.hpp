#pragma once
// The shell's parts of every page's bootstrap (module loader): they run once per page load.
#include <string_view>

namespace webview_shell {

// Events that cannot be cancelled (and "mousemove") go to the application as "user_event"
// messages and never prevent anything; every other event keeps the synchronous request.
std::string_view async_events_patch_script();
// Reports page errors as "js_error" on the message channel: message cut to 2,000 characters,
// location to 200, each message@location at most three times, at most 50 distinct pairs.
std::string_view error_reporter_script();
// window.createQuery / window.getQuery: the page side of page queries.
std::string_view query_channel_script();
// window.ipc over WebKit's script message handler "ipc", installed before any page script.
std::string_view ipc_shim_script();
// Tells the window's host, before the page's own listeners run, that the page has taken a press or
// release of a pointer button: the message button_seen_message() on the same handler.
std::string_view button_report_script();
std::string_view button_seen_message();

}  // namespace webview_shell
