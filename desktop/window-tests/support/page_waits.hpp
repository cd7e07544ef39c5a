#pragma once
// Waiting on a real window's page in the window tests: a script's answer as JSON, the answer
// asked again until it is the one wanted (or a failure when it never is), and two painted frames
// (after a change of style, before a screenshot). UI thread tasks of the test's executor.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "runtime/time.hpp"
#include "webview_shell/testing/layout_scripts.hpp"
#include "webview_shell/testing/page_queries.hpp"

namespace page_waits {

using json = nlohmann::json;

// The script's answer; null when the page gave none or it is no JSON.
inline runtime::Task<json> ask_json(webview_shell::DesktopHandle window, std::string script) {
    auto answer = co_await webview_shell::testing::ask(std::move(window), std::move(script));
    if (!answer) co_return json();
    co_return json::parse(*answer, nullptr, false);
}

// Asks every 50 ms until `done` holds for the answer, for at most `limit` (generous: a sanitized
// build on a two-core machine paints slowly); the last answer.
template <class Done>
runtime::Task<json> ask_until(webview_shell::DesktopHandle window, std::string script, Done done,
                              std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto started = std::chrono::steady_clock::now();
    json value;
    while (std::chrono::steady_clock::now() - started < limit) {
        value = co_await ask_json(window, script);
        if (done(value)) break;
        co_await runtime::sleep(std::chrono::milliseconds(50));
    }
    co_return value;
}

// Asks as ask_until does until the answer is `wanted`; a failure naming `what` when it never is.
inline runtime::Task<void> expect_answer(webview_shell::DesktopHandle window, std::string script, json wanted,
                                         std::string what) {
    const json answer =
        co_await ask_until(std::move(window), std::move(script), [&](const json& v) { return v == wanted; });
    EXPECT_EQ(answer, wanted) << what;
}

// Returns once the page has painted two more frames.
inline runtime::Task<void> two_frames(webview_shell::DesktopHandle window) {
    (void)co_await ask_until(window, webview_shell::testing::two_frames_script, [](const json& v) { return v == true; });
}

}  // namespace page_waits
