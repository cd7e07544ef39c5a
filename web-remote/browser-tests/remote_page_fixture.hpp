#pragma once
// The fixture of the browser tests: the desk (RemoteDesk) and a headless Chromium on its page,
// with what the tests find the page by and the steps they share (open, wait for the remote's
// root, press a labelled button, photograph). A test's own fixture writes the show in SetUp and
// says how many cues it lists. TOLVANE_E2E_SCREENSHOTS names a folder that keeps the pictures.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cdp/browser.hpp"
#include "remote_desk.hpp"

namespace remote_browser_test {

namespace fs = std::filesystem;
using cdp::Browser;
using cdp::Json;
using cdp::Point;
using namespace std::chrono_literals;

// What the page is looked for by.
namespace page {
constexpr std::string_view app = ".remote";
constexpr std::string_view row_names = ".cue-list .cue-row .marquee-text";
constexpr std::string_view selected_rows = ".cue-list .cue-row.selected, .cue-list .cue-row.multi-selected";
constexpr std::string_view pads = ".pad-grid .pad:not(.empty)";
constexpr std::string_view mobile_bar = ".mobile-bar";
constexpr std::string_view hold_keys = ".hold-key";
}  // namespace page

inline std::string quoted(std::string_view text) { return Json(text).dump(); }

// The trimmed texts of the elements matching a selector.
inline std::string texts_of(std::string_view selector) {
    return "Array.from(document.querySelectorAll(" + quoted(selector) + ")).map(e => e.textContent.trim())";
}

// The centre of the first shown element whose label (aria-label, title or text)
// is one of `labels` (any case), or null.
inline std::string labelled(const std::vector<std::string>& labels) {
    Json wanted = Json::array();
    for (const auto& label : labels) {
        std::string lower = label;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        wanted.push_back(lower);
    }
    return "(() => { const wanted = " + wanted.dump() +
           ";"
           " for (const e of document.querySelectorAll('button, .button, "
           "[role=button], [title], [aria-label], a, label, .tab')) {"
           "  const names = [e.getAttribute('aria-label'), "
           "e.getAttribute('title'), e.innerText]"
           "    .filter(Boolean).map(s => s.trim().toLowerCase());"
           "  if (!names.some(n => wanted.includes(n))) continue;"
           "  const r = e.getBoundingClientRect();"
           "  if (r.width > 0 && r.height > 0) return {x: r.left + r.width / 2, "
           "y: r.top + r.height / 2}; }"
           " return null; })()";
}

class RemoteBrowserTest : public testing::Test {
protected:
    void TearDown() override {
        if (HasFailure() && desk_) {
            desk_->keep = true;
            std::cerr << "desk folder kept: " << desk_->root() << "\n";
        }
        browser_.reset();
        desk_.reset();
    }

    // Starts the desk with `settings` and a browser on its page.
    void open(const std::string& settings = {}) {
        desk_->write_settings(settings);
        ASSERT_TRUE(desk_->start());
        ASSERT_EQ(desk_->wait_for_cues(show_cues_).size(), show_cues_) << desk_->log_text();
        auto launched = Browser::launch();
        ASSERT_TRUE(launched) << launched.error();
        browser_.emplace(std::move(*launched));
        browser_->on_event([this](std::string_view method, const Json& params) {
            if (method == "Runtime.exceptionThrown") console_ += "exception: " + params["exceptionDetails"].dump() + "\n";
            if (method != "Runtime.consoleAPICalled") return;
            console_ += params.value("type", std::string()) + ":";
            for (const auto& arg : params["args"])
                console_ += " " + (arg.contains("value") ? arg["value"].dump() : arg.value("description", std::string("?")));
            console_ += "\n";
        });
        ASSERT_TRUE(browser_->call("Network.enable")) << "no network events";
        auto loaded = browser_->navigate(desk_->url(), 30s);
        ASSERT_TRUE(loaded) << loaded.error() << "\n" << browser_->log_tail();
    }

    // The remote's program has mounted its root. The desk's stand-in page has
    // none: this is where a desk built without the remote's page says so.
    void require_app() {
        const auto mounted = browser_->wait_until("document.querySelector(" + quoted(page::app) + ") !== null", 30s);
        ASSERT_TRUE(mounted) << "the remote's page did not mount (no " << page::app << " element): the desk serves "
                             << browser_
                                    ->evaluate(
                                        "document.title + ' | ' + "
                                        "document.body.innerHTML.slice(0, 400)")
                                    .value_or("?")
                             << "\nconsole:\n"
                             << console_;
    }

    void shot(const std::string& name) {
        const char* folder = std::getenv("TOLVANE_E2E_SCREENSHOTS");
        if (folder == nullptr) return;
        fs::create_directories(folder);
        const auto written = browser_->screenshot(fs::path(folder) / ("remote-" + name + ".png"));
        EXPECT_TRUE(written) << written.error();
    }

    // Clicks (or with `touch` taps) the first shown element labelled with one of
    // `labels`.
    void press(const std::vector<std::string>& labels, bool touch = false) {
        const auto at = browser_->wait_until(labelled(labels), 10s);
        ASSERT_TRUE(at) << "no button labelled " << testing::PrintToString(labels) << ": " << at.error();
        const Point point{(*at)["x"].get<double>(), (*at)["y"].get<double>()};
        const auto pressed = touch ? browser_->tap(point) : browser_->click(point);
        ASSERT_TRUE(pressed) << pressed.error();
    }

    Point centre(const std::string& selector) {
        const auto at = browser_->centre_of(selector);
        EXPECT_TRUE(at) << at.error();
        return at.value_or(Point{});
    }

    // The page's own requests answered with `status` at a path ending in `path`.
    cdp::Result<Json> response(const std::string& path, int status) {
        return browser_->wait_event("Network.responseReceived", 20s, [&](const Json& p) {
            const std::string url = p["response"]["url"].get<std::string>();
            return url.size() >= path.size() && url.compare(url.size() - path.size(), path.size(), path) == 0 &&
                   p["response"]["status"] == status;
        });
    }

    bool silent() {
        return wait_until([&] { return desk_->listen(300ms).rms < 0.001; }, 10s);
    }

    std::optional<RemoteDesk> desk_;
    std::size_t show_cues_ = 0;  // how many cues the show lists once the desk is up
    std::optional<Browser> browser_;
    std::string console_;
};

}  // namespace remote_browser_test
