#pragma once
// A test seam of the running desk, off unless asked for: with the environment variable
// TOLVANE_TEST_PAGE_QUERIES naming a folder, the desk answers page queries that a process test
// drops there, so the test can ask the real page what it shows (an element's rectangle, a
// text) without a second way into the desk. The files are the whole protocol:
//
//   <name>.js    written by the test (under another name, then renamed): the first line is the
//                title of the window to ask (empty: the first window), the rest a query script
//                whose `return` value is the answer, as for DesktopService::eval;
//   <name>.json  written by the desk the same way: {"value": <the answer>} or {"error": "..."}.
//
// The desk takes each request file away before it answers, looks every 50 ms, and gives a page
// 10 s to answer. Everything runs on the UI thread as one task of the executor.
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "runtime/task.hpp"
#include "webview_shell/desktop_context.hpp"

namespace tolvane::page_queries {

// The folder of TOLVANE_TEST_PAGE_QUERIES; none when it is unset or empty.
std::optional<std::filesystem::path> folder_from_environment();

// Answers the folder's requests until the task is dropped; `windows` lists the open windows.
runtime::Task<void> serve(std::filesystem::path folder, std::function<std::vector<webview_shell::DesktopHandle>()> windows);

}  // namespace tolvane::page_queries
