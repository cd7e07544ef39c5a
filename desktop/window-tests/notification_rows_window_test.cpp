// The notification list's rows in a real WebKitGTK page under a private X display, styled by the
// main style sheet: a long message wraps at its spaces ("replaced by" never becomes "replaced b"
// and "y" on two lines), and only a word longer than the row (an address, a path) is broken, so
// that it stays inside the row. Only a laid-out page shows where the lines end.
#include <gtest/gtest.h>

#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_styles/app_styles.hpp"
#include "assets/assets.hpp"
#include "reactive/component.hpp"
#include "reactive/element.hpp"
#include "support/component_window.hpp"
#include "support/page_waits.hpp"
#include "support/watchdog.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"
#include "webview_shell/testing/page_queries.hpp"

namespace notification_rows_window_test {

namespace {

using webview_shell::testing::ask;

const std::vector<std::string> messages = {
    "Audio file \"Opening Music.wav\" was replaced by a newer one in the DeZuVodo folder and the cue now plays the "
    "new file",
    "Update available: version 2026.12.01 can be downloaded from the project's page (https://example.invalid/get) "
    "whenever the show allows it",
    "Output \"Main\" lost its device and plays on its backup output until the device comes back or is replaced in "
    "the settings",
    "Could not open /srv/shows/averylongfoldernamewithoutanyspacesatall/andanotherone/openingmusic.wav",
};

struct RowsProps {
    bool operator==(const RowsProps&) const = default;
};

// The rows as the notification list builds them: the time, then the message.
reactive::Element rows(const RowsProps&) {
    auto list = reactive::el("div");
    list.cls("vertical");
    for (std::size_t i = 0; i < messages.size(); ++i) {
        list.child(reactive::el("div")
                       .attr("id", "row-" + std::to_string(i))
                       .cls("horizontal notification-row notification-info ")
                       .child(reactive::el("div").cls("label notification-time").text("21:04:17"))
                       .child(reactive::el("div").cls("label message").text(messages[i])));
    }
    return list.build();
}

// The row's message as laid out: "wraps" or "one line", the words drawn on more than one line,
// and "overflow" when some of the text runs out of the row.
std::string layout_script(std::size_t row) {
    return "const m = document.querySelector('#row-" + std::to_string(row) +
           " .message'); const r = m.parentElement.getBoundingClientRect(); const t = m.firstChild; "
           "const split = []; let overflow = false; const tops = new Set(); "
           "for (const match of t.data.matchAll(/\\S+/g)) { const range = document.createRange(); "
           "range.setStart(t, match.index); range.setEnd(t, match.index + match[0].length); "
           "const rects = Array.from(range.getClientRects()).filter(x => x.width > 0); "
           "if (new Set(rects.map(x => Math.round(x.top))).size > 1) split.push(match[0]); "
           "for (const x of rects) { tops.add(Math.round(x.top)); if (x.right > r.right + 0.5) overflow = true; } } "
           "return (tops.size > 1 ? 'wraps' : 'one line') + '; split: ' + split.join(' ') + "
           "(overflow ? '; overflow' : '')";
}

runtime::Task<void> drive(webview_shell::Shell& shell) {
    auto context = shell.context(1);
    // The rows are there and the sheet's row width applies.
    co_await page_waits::expect_answer(context,
                                       "const r = document.querySelector('#row-3'); "
                                       "return r ? String(Math.round(r.getBoundingClientRect().width)) : 'none'",
                                       "350", "the rows or the main sheet never arrived");

    struct Case {
        std::size_t row;
        const char* layout;
    };
    // The first three wrap at spaces only; the path of the last is one word wider than the row:
    // it alone is broken, and stays in the row.
    for (const Case& c : {Case{0, "wraps; split: "}, Case{1, "wraps; split: "}, Case{2, "wraps; split: "},
                          Case{3, "wraps; split: /srv/shows/averylongfoldernamewithoutanyspacesatall/andanotherone/"
                                  "openingmusic.wav"}}) {
        EXPECT_EQ(co_await ask(context, layout_script(c.row)),
                  std::optional<std::string>("\"" + std::string(c.layout) + "\""))
            << "row " << c.row;
    }
    webview_shell::testing::shut_down(shell);
}

TEST(NotificationRows, LongMessagesWrapAtSpacesAndBreakOnlyWordsWiderThanTheRow) {
    watchdog::start(150);

    runtime::UiExecutor executor;
    component_window::run(executor, reactive::component(rows, RowsProps{}),
                          {"Tolvane notification rows", "notification-rows", std::pair{800, 600}},
                          [&](webview_shell::Shell& shell) { return drive(shell); });
}

}  // namespace

}  // namespace notification_rows_window_test
