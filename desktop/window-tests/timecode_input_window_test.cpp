// The timecode field's overwrite mode typed with the real keyboard (xdotool, XTEST) in a real
// WebKitGTK page under a private X display: digits overwrite the digit places in turn and jump
// over separators, Backspace zeroes the digit before the caret, and every other edit is refused,
// so the text keeps its length and separators whatever is typed. Each case starts from a fresh
// text and caret (or selection) set by the page; what the field shows after the keys, where its
// caret is, and what the owner was told are read back.
#include <gtest/gtest.h>

#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app_styles/app_styles.hpp"
#include "assets/assets.hpp"
#include "reactive/component.hpp"
#include "reactive/element.hpp"
#include "ui/components/timecode_input/timecode_input.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"
#include "webview_shell/testing/outside_programs.hpp"
#include "support/component_window.hpp"
#include "support/page_waits.hpp"
#include "support/watchdog.hpp"

namespace timecode_input_window_test {

namespace {

namespace tci = tolvane::ui::components::timecode_input;
using namespace page_waits;
using webview_shell::testing::run_program;
using namespace std::chrono_literals;

constexpr const char* window_title = "Tolvane timecode field";

struct FieldProps {
    std::shared_ptr<std::vector<core::Duration>> reports;
    bool operator==(const FieldProps&) const = default;
};
reactive::Element field(const FieldProps& p) {
    tci::TimecodeInputProps props;
    props.value = core::Duration::from_secs_f64(12 * 3600 + 34 * 60 + 56 + 12.0 / 25);
    props.on_change = [reports = p.reports](core::Duration d) { reports->push_back(d); };
    return reactive::el("div").attr("style", "padding: 40px").child(reactive::component(tci::timecode_input, props)).build();
}

struct Case {
    const char* what;
    const char* start;  // the field's text before the keys
    int from, to;       // the selection before the keys (a caret when equal)
    const char* keys;   // xdotool key names
    const char* text;   // the text after them
    int caret;          // the caret after them
    bool reported;      // the owner was told of an edit
};

const Case cases[] = {
    {"a digit overwrites the first place", "12:34:56:12", 0, 0, "9", "92:34:56:12", 1, true},
    {"digits run on over a separator", "12:34:56:12", 0, 0, "9 8 7", "98:74:56:12", 4, true},
    {"a digit in front of a separator takes the place after it", "12:34:56:12", 2, 2, "0", "12:04:56:12", 4, true},
    {"after the last digit nothing changes", "12:34:56:12", 11, 11, "5", "12:34:56:12", 11, false},
    {"letters and spaces change nothing", "12:34:56:12", 3, 3, "a space shift+x", "12:34:56:12", 3, false},
    {"Backspace zeroes the digit before the caret", "12:34:56:12", 5, 5, "BackSpace", "12:30:56:12", 4, true},
    {"Backspace after a separator zeroes the digit before it", "12:34:56:12", 3, 3, "BackSpace", "10:34:56:12", 1, true},
    {"Backspace at the start changes nothing", "12:34:56:12", 0, 0, "BackSpace", "12:34:56:12", 0, false},
    {"forward and word deletes change nothing", "12:34:56:12", 4, 4, "Delete ctrl+BackSpace ctrl+Delete", "12:34:56:12", 4, false},
    {"a selection: only the digit at its start is overwritten", "12:34:56:12", 1, 7, "0", "10:34:56:12", 3, true},
    {"Enter changes nothing", "12:34:56:12", 6, 6, "Return", "12:34:56:12", 6, false},
};

runtime::Task<void> drive(webview_shell::Shell& shell, std::shared_ptr<std::vector<core::Duration>> reports) {
    auto context = shell.context(1);
    // The listener is installed once the field is mounted; a first synthetic beforeinput tells.
    // (The theme is named again until then: nothing shows, nor takes the focus, before it is.)
    const json ready = co_await ask_until(
        context,
        "document.body.className = 'light'; "
        "const el = document.querySelector('input.timecode-display'); if (!el) return false; "
        "el.value = '00:00:00:00'; el.setSelectionRange(0, 0); "
        "const e = new InputEvent('beforeinput', {inputType: 'insertText', data: '1', cancelable: true}); "
        "el.dispatchEvent(e); return el.value === '10:00:00:00'",
        [](const json& v) { return v == true; });
    EXPECT_EQ(ready, true) << "the overwrite listener never came";
    const std::string window = co_await component_window::x_window(window_title);
    EXPECT_FALSE(window.empty()) << "no window on the display";
    if (ready == true && !window.empty()) {
        (void)co_await run_program("xdotool windowfocus --sync " + window);
        // A real click in the field gives the page the keyboard (the menu-less page starts at the
        // window's origin).
        const json r = co_await ask_json(context, "const r = document.querySelector('input.timecode-display')"
                                                  ".getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]");
        if (r.is_array()) {
            (void)co_await run_program(webview_shell::testing::pointer_to(window, r[0].get<double>(), r[1].get<double>()) +
                                       " && xdotool click 1");
        }
        for (const Case& c : cases) {
            (void)co_await ask_json(context, fmt::format("const el = document.querySelector('input.timecode-display'); "
                                                         "el.focus(); el.value = '{}'; el.setSelectionRange({}, {}); return null",
                                                         c.start, c.from, c.to));
            co_await page_waits::two_frames(context);
            const std::size_t reports_before = reports->size();
            (void)co_await run_program(std::string("xdotool key --clearmodifiers --delay 30 ") + c.keys);
            co_await page_waits::two_frames(context);
            const json after = co_await ask_json(
                context, "const el = document.querySelector('input.timecode-display'); return [el.value, el.selectionStart, "
                         "el.selectionEnd, document.activeElement === el]");
            EXPECT_EQ(after, json({c.text, c.caret, c.caret, true})) << c.what;
            // The owner hears of accepted edits only (the page's input event reaches it a moment later).
            for (int i = 0; i < 20 && c.reported && reports->size() == reports_before; ++i) co_await runtime::sleep(50ms);
            EXPECT_EQ(reports->size() > reports_before, c.reported) << c.what;
        }
    }
    webview_shell::testing::shut_down(shell);
}

TEST(TimecodeInputWindow, RealKeysOverwriteDigitsAndKeepTheSeparators) {
    watchdog::start(170);

    auto reports = std::make_shared<std::vector<core::Duration>>();
    runtime::UiExecutor executor;
    component_window::run(executor, reactive::component(field, FieldProps{reports}),
                          {window_title, "timecode-field", std::pair{400, 200}},
                          [&](webview_shell::Shell& shell) { return drive(shell, reports); });
}

}  // namespace

}  // namespace timecode_input_window_test
