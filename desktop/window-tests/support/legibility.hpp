#pragma once
// Whether the text of a real window's page can be read as it is laid out: no text cut by its own
// box, a clipping parent or the window; no two controls on top of each other and no text over a
// control it does not belong to; every text at 4.5:1 contrast against what is behind it (3:1 for
// large text). One page script does the looking (webview_shell/testing/layout_scripts.hpp, shared
// with the gallery and the running desk's process tests); `expect_legible` records one test
// failure per finding, naming the window, the element's path and its text. UI thread tasks of the
// test's executor; the page's body class picks the interface size, so the sizes are checked by
// switching it.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "page_waits.hpp"
#include "webview_shell/testing/page_queries.hpp"

namespace legibility {

// Records a test failure per finding on the page as it is laid out now, each naming `what` (the
// window and its state). Texts inside elements matching `whole` must show whole, even where they
// would end in an ellipsis.
inline runtime::Task<void> expect_legible(webview_shell::DesktopHandle window, std::string what, std::string whole = "") {
    const std::string script = webview_shell::testing::legibility_script("body", whole);
    const nlohmann::json found = co_await page_waits::ask_json(window, script);
    if (!found.is_array()) ADD_FAILURE() << what << ": the legibility check gave no answer: " << found.dump();
    if (!found.is_array()) co_return;
    for (const auto& f : found) {
        ADD_FAILURE() << what << ": " << f.value("kind", "") << " at " << f.value("path", "") << " \""
                      << f.value("text", "") << "\": " << f.value("detail", "");
    }
    // A stepper's number is drawn inside its field, under its buttons when too wide: no box tells.
    const nlohmann::json steppers =
        co_await page_waits::ask_json(window, webview_shell::testing::steppers_cut_script("body"));
    if (steppers.is_array()) {
        for (const auto& s : steppers) ADD_FAILURE() << what << ": stepper number under its buttons: " << s.get<std::string>();
    }
}

// The body classes of the desk's interface sizes, the default ("normal") first.
inline constexpr std::array<std::pair<const char*, const char*>, 3> ui_sizes{
    {{"normal", ""}, {"small", "ui-small"}, {"tiny", "ui-tiny"}}};

// The script that gives the body the interface size `cls` ("" for the default).
inline std::string size_script(const std::string& cls) {
    std::string script = "document.body.classList.remove('ui-tiny', 'ui-small');";
    if (!cls.empty()) script += "document.body.classList.add('" + cls + "');";
    return script + "return null";
}

// The page checked in each interface size, then left in the size it had. (The scripts and names
// are built before each co_await: g++ 12 frees a conditional's temporary in a co_await's operand
// twice.)
inline runtime::Task<void> expect_legible_in_every_size(webview_shell::DesktopHandle window, std::string what,
                                                        std::string whole = "") {
    const nlohmann::json before = co_await page_waits::ask_json(
        window, "return ['ui-tiny', 'ui-small'].find((c) => document.body.classList.contains(c)) || ''");
    for (const auto& [name, cls] : ui_sizes) {
        const std::string script = size_script(cls);
        (void)co_await webview_shell::testing::ask(window, script);
        // Twice painted: fitted text measures itself a frame after a change of size.
        co_await page_waits::two_frames(window);
        const std::string seen = what + " (" + name + " size)";
        co_await expect_legible(window, seen, whole);
    }
    const std::string restore = size_script(before.is_string() ? before.get<std::string>() : std::string());
    (void)co_await webview_shell::testing::ask(window, restore);
    co_await page_waits::two_frames(window);
}

}  // namespace legibility
