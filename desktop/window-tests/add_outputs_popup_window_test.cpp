// The Outputs page's "Add several outputs" popup in a real WebKitGTK page under a private X display,
// driven with the real pointer and keyboard (xdotool): the button opens the form on its two-column
// grid, the Driver and Device lists are opened and chosen from by clicks (the Driver list's while
// the panel still waits, hidden, for a late placement), a name and a count are typed, and Enter in
// the Name field creates the outputs on the chosen device and closes the popup; the batch form then
// shows the new outputs and its order button is clicked. The open popup and the batch form are
// photographed in both themes: /tmp/add-outputs-popup-{light,dark}.png and
// /tmp/outputs-batch-{light,dark}.png (and into $TOLVANE_OUTPUTS_SCREENSHOTS when set).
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
#include "components/dropdown/dropdown.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/component.hpp"
#include "reactive/element.hpp"
#include "reactive/hooks.hpp"
#include "support/component_window.hpp"
#include "support/form_grid.hpp"
#include "support/page_waits.hpp"
#include "support/watchdog.hpp"
#include "engine/project/ops/output_edits.hpp"
#include "ui/components/outputs/add_outputs_popup.hpp"
#include "ui/components/outputs/outputs_batch.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"
#include "webview_shell/testing/outside_programs.hpp"

namespace add_outputs_popup_window_test {

namespace {

using namespace window_common;
namespace sc = shared_ui::components;
namespace outputs = tolvane::ui::components::outputs;
namespace ops = tolvane::engine::project_ops;
using webview_shell::testing::pointer_to;

constexpr const char* window_title = "Tolvane add outputs";

struct PageProps {
    state::AppStore* store = nullptr;
    reactive::Signal<std::uint64_t> current_row;
    reactive::Signal<std::vector<std::string>> selected_ids;
    bool operator==(const PageProps&) const = default;
};
// The popup where the Outputs page puts it, first in the page's top row; under it, as on the page,
// the batch form while two or more selected outputs exist.
reactive::Element page(const PageProps& p) {
    (void)sc::provide_dropdown_signal();
    const std::vector<std::uint64_t> batch = p.selected_ids.with(
        [&](const std::vector<std::string>& ids) { return ops::read_output_selection(*p.store, ids); });
    reactive::ElementBuilder column = reactive::el("div");
    column.cls("vertical stretch-2")
        .child(reactive::el("div").cls("horizontal").child(reactive::component(
            outputs::add_outputs_popup, outputs::AddOutputsPopupProps{p.store, p.current_row, p.selected_ids})));
    if (batch.size() >= 2)
        column.child(reactive::component(outputs::outputs_batch, outputs::OutputsBatchProps{p.store, batch}));
    return reactive::el("div")
        .static_attr("style", "display: contents;")
        .child(reactive::component(sc::global_dropdown, sc::GlobalDropdownProps{}))
        .child(component_window::in_main_window(column.build()))
        .build();
}

state::GlobalStore show() {
    state::GlobalStore g;
    g.output_devices = {
        {state::HostKind::Wasapi, {{"wasapi:desk", "Desk speakers", 8}, {"wasapi:stage", "Stage", 16}}}};
    engine::Output main;
    main.id = "main";
    main.name = "Main";
    g.project.outputs = {main};
    return g;
}

// Page expressions for the elements the test clicks.
std::string selected(const std::string& selector) {
    return fmt::format("document.querySelector({})", json(selector).dump());
}
// The control of the form's row labelled `label` (a dropdown's button, or the field itself).
std::string row_control(const std::string& label) {
    return fmt::format(
        "(() => {{ const l = [...document.querySelectorAll('.popup-form > .label')].find(e => e.textContent === {});"
        " const c = l && l.nextElementSibling; return c && (c.querySelector('button, input') || c); }})()",
        json(label).dump());
}
// The option of the open list labelled `label`.
std::string list_option(const std::string& label) {
    return fmt::format(
        "[...document.querySelectorAll('.dropdown-global .dropdown-link')].find(e => e.textContent === {})",
        json(label).dump());
}

// Clicks the element with the real pointer once the page shows it; false when it never did.
runtime::Task<bool> click(webview_shell::DesktopHandle context, std::string window, std::string element) {
    const std::string centre = fmt::format(
        "const e = {}; if (!e || getComputedStyle(e).visibility === 'hidden') return null;"
        " const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];",
        element);
    json at = co_await ask_until(context, centre, [](const json& v) { return v.is_array(); });
    // Clicked where the element stays over two frames: once, on a busy machine, the click on the
    // Driver list closed the whole popup instead, as a click outside it does, most likely at a
    // place read before the popup's layout had settled.
    for (int frames = 0; frames < 100 && at.is_array(); ++frames) {
        co_await page_waits::two_frames(context);
        json again = co_await ask_json(context, centre);
        if (again == at) break;
        at = std::move(again);
    }
    if (!at.is_array()) co_return false;
    (void)co_await run_program(pointer_to(window, at[0].get<double>(), at[1].get<double>()) + " && xdotool click 1");
    co_return true;
}

// The form's rows (label, then the control's shown text) and whether its cells keep to the grid's two
// columns inside the window.
const std::string form_script = form_grid::script(R"js(
const grid = document.querySelector('.popup-form');
if (!grid) return null;
const g = grid.getBoundingClientRect();
const rows = [], broken = [];
pairs(grid).forEach((p, n) => {
  rows.push([p.name, p.control.tagName === 'INPUT' ? p.control.value : p.control.textContent.trim()]);
  if (offColumns(p, g)) broken.push(n);
  if (p.c.bottom > window.innerHeight || p.c.right > window.innerWidth) broken.push('outside ' + n);
});
return {rows, broken, columns: getComputedStyle(grid).gridTemplateColumns.split(' ').length,
        create_disabled: grid.lastElementChild.disabled};
)js");

// The batch form's title and rows (label, shown text) and whether its cells keep to the grid's two
// columns.
const std::string batch_script = form_grid::script(R"js(
const grid = document.querySelector('.form-grid');
if (!grid) return null;
const g = grid.getBoundingClientRect();
const rows = [], broken = [];
pairs(grid).forEach((p, n) => {
  rows.push([p.name, p.control.textContent.trim()]);
  if (offColumns(p, g)) broken.push(n);
});
return {title: grid.closest('.stretch-2').querySelector('.text-center').textContent, rows, broken};
)js");
std::string batch_control(const std::string& label) {
    return fmt::format(
        "(() => {{ const l = [...document.querySelectorAll('.form-grid > .label')].find(e => e.textContent === {});"
        " return l && l.nextElementSibling; }})()",
        json(label).dump());
}

runtime::Task<void> drive(webview_shell::Shell& shell, state::AppStore& store, const PageProps& props) {
    auto context = shell.context(1);
    const std::string window = co_await component_window::x_window(window_title);
    if (window.empty()) {
        ADD_FAILURE() << "no window on the display";
        webview_shell::testing::shut_down(shell);
        co_return;
    }
    // The theme is set on the page the shell loaded (a script run before it lands on the loading page),
    // and nothing is clicked before the page is styled.
    const json styled = co_await ask_until(
        context,
        "document.body.className = 'light';"
        " return getComputedStyle(document.body).backgroundColor !== 'rgba(0, 0, 0, 0)'"
        " && !!document.querySelector('button[title=\"Add several outputs\"]')",
        [](const json& v) { return v == true; });
    EXPECT_EQ(styled, true) << "the page never took its style sheets";
    co_await page_waits::two_frames(context);

    // As on a loaded machine, the page answers where the popup's button is late, both at the
    // button's press and at the click that opens the panel, and with it the panel waits for its
    // place; the first press after this is noted with what it landed on.
    (void)co_await ask_json(context, R"js(
const interpreter = window.interpreter, rect = interpreter.getClientRect;
let late = 2;
interpreter.getClientRect = (id) => {
  const n = interpreter.nodes.get(id);
  if (!(n && n.classList && n.classList.contains('popup-button-container'))) return rect.call(interpreter, id);
  if (--late === 0) interpreter.getClientRect = rect;
  return new Promise((done) => setTimeout(() => done(rect.call(interpreter, id)), 1000));
};
window.addEventListener('mousedown', (e) => {
  const panel = document.querySelector('.popup-button-content');
  window.firstPress ??= [e.target.className, panel ? getComputedStyle(panel).visibility : 'closed'];
}, true);
return null)js");
    EXPECT_TRUE(co_await click(context, window, selected("button[title=\"Add several outputs\"]")));
    json form = co_await ask_until(context, form_script, [](const json& v) { return v.is_object(); });
    if (!form.is_object()) {
        ADD_FAILURE() << "the popup never opened";
        webview_shell::testing::shut_down(shell);
        co_return;
    }
    EXPECT_EQ(form["rows"],
              json::parse(R"([["Name","Output"],["Count",""],["Mix","Mono"],["Driver","None"],["","Create"]])"));
    EXPECT_EQ(form["columns"], 2);
    EXPECT_EQ(form["broken"], json::array());

    // The Driver and Device lists, opened and chosen from with the pointer. The Driver list is
    // clicked where the page has laid it out while the panel is still hidden: the click lands on the
    // overlay and opens the list once the panel shows, instead of closing the popup.
    (void)co_await ask_json(context, "window.firstPress = undefined; return null");
    const json driver = co_await ask_json(
        context, fmt::format("const r = {}.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]",
                             row_control("Driver")));
    if (driver.is_array())
        (void)co_await run_program(pointer_to(window, driver[0].get<double>(), driver[1].get<double>()) +
                                   " && xdotool click 1");
    EXPECT_EQ(co_await ask_json(context, "return window.firstPress ?? null"),
              json::parse(R"(["popup-button-overlay press-overlay open","hidden"])"));
    EXPECT_TRUE(co_await click(context, window, list_option("WASAPI")));
    EXPECT_TRUE(co_await click(context, window, row_control("Device")));
    EXPECT_TRUE(co_await click(context, window, list_option("Stage")));

    // A name and a count typed: the count is committed when the field is left.
    EXPECT_TRUE(co_await click(context, window, row_control("Name")));
    (void)co_await run_program("xdotool key --clearmodifiers ctrl+a && xdotool type --delay 40 'Foyer'");
    EXPECT_TRUE(co_await click(context, window, selected(".popup-form input.stepper")));
    (void)co_await run_program("xdotool key --clearmodifiers ctrl+a && xdotool type --delay 40 '3' && xdotool key Tab");
    form = co_await ask_until(context, form_script, [](const json& v) {
        return v.is_object() && v["rows"].size() == 7 && v["rows"][0][1] == "Foyer" && v["rows"][5][1] == "1\u20133";
    });
    EXPECT_EQ(form["rows"], json::parse(R"([["Name","Foyer"],["Count",""],["Mix","Mono"],["Driver","WASAPI"],)"
                                        R"(["Device","Stage"],["Channels","1–3"],["","Create"]])"));
    EXPECT_EQ(form["broken"], json::array());
    EXPECT_EQ(form["create_disabled"], false);
    EXPECT_EQ(co_await ask_json(context, "return document.querySelector('.popup-form input.stepper').value"), "3");

    // The pointer away from the form, so nothing shows a hover.
    (void)co_await run_program(pointer_to(window, 790, 590));
    ThemePhotos popup_photos{.stem = "add-outputs-popup-", .keep_variable = "TOLVANE_OUTPUTS_SCREENSHOTS"};
    co_await photograph_themes(context, window, std::move(popup_photos));

    // Enter in the Name field creates the block and closes the popup.
    EXPECT_TRUE(co_await click(context, window, row_control("Name")));
    (void)co_await run_program("xdotool key Return");
    const json closed = co_await ask_until(context, "return !document.querySelector('.popup-form')",
                                           [](const json& v) { return v == true; });
    EXPECT_EQ(closed, true) << "the popup stayed open";
    std::vector<std::string> made;
    for (const engine::Output& o : store.peek().project.outputs)
        made.push_back(fmt::format("{} {} {} {}@{}", o.name, o.type, o.device,
                                   o.mix == engine::OutputLayout::Mono ? "M" : "S", o.offset));
    EXPECT_EQ(made, (std::vector<std::string>{"Main   S@0", "Foyer 1 WASAPI wasapi:stage M@0",
                                              "Foyer 2 WASAPI wasapi:stage M@1", "Foyer 3 WASAPI wasapi:stage M@2"}));
    EXPECT_EQ(props.current_row.peek(), 1u);
    EXPECT_EQ(props.selected_ids.peek().size(), 3u);

    // They are selected, so the batch form shows them laid out from channel 1; Same puts them all
    // on one channel and the note goes.
    const json batch = co_await ask_until(context, batch_script, [](const json& v) { return v.is_object(); });
    EXPECT_EQ(batch["title"], "3 outputs");
    EXPECT_EQ(batch["rows"], json::parse(R"([["Driver","WASAPI"],["Device","Stage"],["Channel Order","Sequential"],)"
                                         R"(["Channel","1"],["","Channels 1–3"]])"));
    EXPECT_EQ(batch["broken"], json::array());
    EXPECT_TRUE(co_await click(context, window, batch_control("Channel Order")));
    const json same = co_await ask_until(context, batch_script, [](const json& v) {
        return v.is_object() && v["rows"].size() == 4 && v["rows"][2][1] == "Same";
    });
    EXPECT_EQ(same["rows"], json::parse(R"([["Driver","WASAPI"],["Device","Stage"],["Channel Order","Same"],)"
                                        R"(["Channel","Mixed"]])"));
    (void)co_await run_program(pointer_to(window, 790, 590));
    ThemePhotos batch_photos{.stem = "outputs-batch-", .keep_variable = "TOLVANE_OUTPUTS_SCREENSHOTS"};
    co_await photograph_themes(context, window, std::move(batch_photos));
    webview_shell::testing::shut_down(shell);
}

TEST(AddOutputsPopupWindow, RealPointerAndKeysFillTheFormEnterCreatesTheOutputsAndTheBatchFormShowsThem) {
    watchdog::start(170);

    state::AppStore store(show(), state::Services{});
    const PageProps props{&store, reactive::Signal<std::uint64_t>(0), reactive::Signal<std::vector<std::string>>()};
    runtime::UiExecutor executor;
    component_window::run(executor, reactive::component(page, props),
                          {window_title, "add-outputs", std::pair{1200, 800}},
                          [&](webview_shell::Shell& shell) { return drive(shell, store, props); });
}

}  // namespace

}  // namespace add_outputs_popup_window_test
