// Every shared control in a real WebKitGTK window under a private X display, in both themes and
// the three interface sizes: the style head's tokens, sheets, font and icons reach the page, the
// tooltip and the dropdown list stay inside the window (a tooltip near its right edge as wide as
// its text asks), the cue text fits its box, and real
// input from xdotool shows a disabled button's tooltip (the button does nothing), drives a
// slider, closes a dropdown with Escape and, through the window input bridge, repeats a held
// ArrowDown but not a held Ctrl+ArrowDown; the controls of wide values pass the desk's
// legibility check in every look. A screenshot of each look is kept under /tmp/gallery-*.png
// (and copied into $TOLVANE_GALLERY_SCREENSHOTS when set) for a developer to compare with the
// intended look.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <glib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app_styles/app_styles.hpp"
#include "assets/assets.hpp"
#include "components/button/button.hpp"
#include "components/clock_input/clock_input.hpp"
#include "components/context_menu/context_menu.hpp"
#include "components/cue_text/cue_text.hpp"
#include "components/dropdown/dropdown.hpp"
#include "components/focus_overlay/focus_overlay.hpp"
#include "components/popup_button/popup_button.hpp"
#include "components/slider/slider.hpp"
#include "components/stepper/stepper.hpp"
#include "components/tabs/tabs.hpp"
#include "components/text_input/text_input.hpp"
#include "components/time_input/time_input.hpp"
#include "components/tooltip/tooltip.hpp"
#include "events/key_events.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/element.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "runtime/time.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"
#include "webview_shell/testing/layout_scripts.hpp"
#include "webview_shell/testing/outside_programs.hpp"
#include "webview_shell/testing/page_queries.hpp"


using namespace shared_ui;
using namespace shared_ui::components;
using namespace std::chrono_literals;
using reactive::component;
using reactive::el;

namespace {

constexpr int window_width = 1000;
constexpr int window_height = 720;
constexpr const char* window_title = "Tolvane control gallery";

// What the gallery's controls report, read by the driver.
struct Probe {
    bool mounted = false;
    std::vector<double> slider_values;
    int escapes_closing = 0;   // Escape presses that closed an open dropdown list
    int arrow_downs = 0;       // plain ArrowDown key-downs the window heard
    int ctrl_arrow_downs = 0;  // Ctrl+ArrowDown key-downs the window heard
    int disabled_presses = 0;  // presses and clicks that reached the disabled button's handlers
    // Set by the first render: what the driver opens for the screenshots.
    std::optional<reactive::Signal<bool>> popup_open;
    std::optional<reactive::Signal<MenuPoint>> menu_position;
};

struct GalleryProps {
    Probe* probe;
    bool operator==(const GalleryProps&) const = default;
};

reactive::Element section(std::string title, std::vector<reactive::Element> children) {
    auto box = el("div").attr("class", "gallery-section").attr("data-title", title).attr("style", "display:flex;flex-direction:column;gap:6px;padding:6px");
    box.child(el("div").attr("style", "font-size:12px;opacity:.6").text(std::move(title)));
    auto row = el("div").attr("style", "display:flex;flex-wrap:wrap;gap:8px;align-items:center");
    for (auto& child : children) row.child(std::move(child));
    box.child(std::move(row));
    return reactive::Element(box.build());
}

reactive::Element gallery(const GalleryProps& props) {
    Probe* probe = props.probe;
    reactive::use_hook([] {
        reactive::provide_context(TooltipStore());
        return 0;
    });
    DropdownSignal dropdowns = provide_dropdown_signal();

    auto slider_value = reactive::use_signal(0.25);
    auto stepper_value = reactive::use_signal(3.0);
    auto text = reactive::use_signal(std::string("Cue 12"));
    auto duration = reactive::use_signal(core::Duration::from_millis(83'250));
    auto clock = reactive::use_signal(core::Duration::from_secs(19 * 3600 + 30 * 60));
    auto choice = reactive::use_signal(std::string("fade"));
    auto popup_open = reactive::use_signal(false);
    auto menu_position = reactive::use_signal(MenuPoint{});
    probe->popup_open = popup_open;
    probe->menu_position = menu_position;

    auto on_slider = reactive::use_callback<double>([probe, slider_value](double v) {
        probe->slider_values.push_back(v);
        slider_value.write(v);
    });
    auto on_stepper = reactive::use_callback<double>([stepper_value](double v) { stepper_value.write(v); });
    auto on_text = reactive::use_callback<std::string>([text](std::string v) { text.write(std::move(v)); });
    auto on_duration = reactive::use_callback<core::Duration>([duration](core::Duration v) { duration.write(v); });
    auto on_clock = reactive::use_callback<core::Duration>([clock](core::Duration v) { clock.write(v); });
    auto on_choice = reactive::use_callback<DropdownOption>([choice](DropdownOption o) { choice.write(o.value); });
    auto mounted = reactive::use_event_handler([probe](reactive::Event&) { probe->mounted = true; });

    // Window-wide keys through the window input bridge: Escape closes an open dropdown list; arrow keys are counted.
    auto on_key = [probe, dropdowns](std::string_view code, bool ctrl) {
        if (code == "Escape" && dropdowns.peek()) {
            dropdowns.write(std::nullopt);
            ++probe->escapes_closing;
        } else if (code == "ArrowDown") {
            ++(ctrl ? probe->ctrl_arrow_downs : probe->arrow_downs);
        }
    };
    events::use_key_events([on_key](const events::WindowEvent& e) {
        if (e.type() == "keydown") on_key(e.text("code"), e.flag("ctrl"));
    });

    const std::vector<DropdownOption> options{
        {"fade", "Fade"}, {"cut", "Cut"}, {"crossfade", "Crossfade"}, {"stop", "Stop others"}, {"pause", "Pause"}};

    auto button = [](const char* icon, std::string label, auto&& edit) {
        ButtonProps p;
        if (icon) p.icon = &asset(std::string("icons/") + icon + ".svg");
        p.label = std::move(label);
        edit(p);
        return component(default_button, std::move(p));
    };
    auto same = [](ButtonProps&) {};
    auto buttons = section(
        "Buttons",
        {button(nullptr, "Go", same), button("play", "Play", same), button("settings", "", same),
         button("plus", "Flat", [](ButtonProps& p) { p.flat = FlatStyle::Flat; }),
         button("x", "", [](ButtonProps& p) { p.flat = FlatStyle::FlatMini; }),
         button("repeat", "Toggled", [](ButtonProps& p) { p.toggled = true; }),
         button(nullptr, "Chevron", [](ButtonProps& p) { p.chevron = true; }),
         button(nullptr, "Disabled", [](ButtonProps& p) { p.disabled = true; }),
         button("circle-help", "", [](ButtonProps& p) {
             p.tooltip = "A tooltip that stays inside the window";
             p.class_name = "gallery-tooltip-button";
         }),
         button("square", "", [probe](ButtonProps& p) {
             p.tooltip = "Stop selected cue";
             p.disabled = true;
             p.class_name = "gallery-disabled-tooltip-button";
             p.onclick = [probe](reactive::Event&) { ++probe->disabled_presses; };
             p.onmousedown = [probe](reactive::Event&) { ++probe->disabled_presses; };
         })});

    SliderProps slider_props;
    slider_props.value = slider_value.read();
    slider_props.on_change = on_slider;
    StepperProps stepper_props;
    stepper_props.value = stepper_value.read();
    stepper_props.step = 0.5;
    stepper_props.decimals = 1;
    stepper_props.on_change = on_stepper;
    TextInputProps name_props;
    name_props.value = text.read();
    name_props.on_input = on_text;
    name_props.placeholder = "Name";
    TextInputProps empty_props;
    empty_props.placeholder = "Placeholder";

    auto fields = section(
        "Slider, stepper, text, duration, clock",
        {reactive::Element(el("div").attr("class", "gallery-slider").attr("style", "width:240px")
                               .child(component(default_slider, slider_props))
                               .build()),
         component(default_stepper, stepper_props),
         component(text_input, name_props),
         component(text_input, empty_props),
         component(time_input, TimeInputProps{duration.read(), on_duration}),
         component(clock_input, ClockInputProps{clock.read(), on_clock})});

    auto menus = section(
        "Dropdown, popup button, hint",
        {reactive::Element(el("div").attr("class", "gallery-dropdown").attr("style", "width:180px")
                               .child(component(dropdown, DropdownProps{options, choice.read(), std::nullopt, on_choice}))
                               .build()),
         component(popup_button,
                   PopupButtonProps{reactive::Element(el("div").attr("style", "padding:10px").text("Panel content")),
                                    "Popup", "Opens a panel", popup_open, &asset("icons/sliders-horizontal.svg")}),
         component(hint_span, HintSpanProps{"Hint text", "gallery-hint",
                                            reactive::Element(el("span").text("Hover for a hint"))})});

    auto tabs = section(
        "Tabs, cue text",
        {reactive::Element(el("div").attr("style", "width:360px;height:150px;display:flex;flex-direction:column")
                               .child(component(tab_bar, TabBarProps{{"General", "Audio", "Timing"},
                                                                     {reactive::Element(el("p").text("General page")),
                                                                      reactive::Element(el("p").text("Audio page")),
                                                                      reactive::Element(el("p").text("Timing page"))}}))
                               .build()),
         reactive::Element(el("div").attr("class", "gallery-cue-text").attr("style", "position:relative;width:360px;height:150px")
                               .child(component(cue_text, CueTextProps{"<b>Act two.</b> The lights fade as the "
                                                                       "<span style=\"color: #e05050\">storm</span> "
                                                                       "rolls in; wait for the <i>bell</i>.",
                                                                       "instant"}))
                               .build())});

    // Text that must stay legible: wide stepper values, and the coloured buttons and badge.
    auto wide_stepper = [on_stepper](double value) {
        StepperProps p;
        p.value = value;
        p.step = 0.5;
        p.decimals = 1;
        p.on_change = on_stepper;
        return component(default_stepper, std::move(p));
    };
    auto coloured = [&](const char* cls, std::string label) {
        return reactive::Element(el("div").attr("class", cls).child(button(nullptr, std::move(label), same)).build());
    };
    auto legible = section(
        "Legible text",
        {wide_stepper(-997.5), wide_stepper(-11.4), wide_stepper(20000.0), coloured("alert-button-danger", "Delete"),
         coloured("alert-button-submit", "Save"),
         reactive::Element(el("div").attr("style", "position:relative")
                               .child(button("bell", "", same))
                               .child(el("span").attr("class", "notification-badge").text("150"))
                               .build())});

    auto overlay = section("Focus overlay",
                           {reactive::Element(el("div").attr("style", "position:relative;width:300px;height:90px")
                                                  .child(component(focus_overlay, FocusOverlayProps{}))
                                                  .build())});

    auto menu_items = reactive::Element(el("div")
                                            .child(component(context_menu_item, ContextMenuItemProps{"Copy", {}}))
                                            .child(component(context_menu_item, ContextMenuItemProps{"Paste", {}}))
                                            .child(component(context_menu_item, ContextMenuItemProps{"Delete", {}}))
                                            .build());

    // Two buttons at the window's right edge, each with a tooltip: the second shows where the
    // first left the tooltip, near the edge.
    auto edge_tooltips = reactive::Element(
        el("div")
            .attr("style", "position:absolute;right:6px;bottom:6px;display:flex;gap:6px")
            .child(button("x", "", [](ButtonProps& p) {
                p.tooltip = "Stop all";
                p.class_name = "gallery-edge-tooltip-first";
            }))
            .child(button("rotate-ccw", "", [](ButtonProps& p) {
                p.tooltip = "Reset the played marks of every cue in the show";
                p.class_name = "gallery-edge-tooltip-second";
            }))
            .build());

    auto root = el("div");
    root.attr("id", "gallery").attr("style", "position:absolute;inset:0;overflow:hidden;padding:6px");
    root.on("mounted", mounted);
    root.child(std::move(buttons))
        .child(std::move(fields))
        .child(std::move(menus))
        .child(std::move(legible))
        .child(std::move(tabs))
        .child(std::move(overlay))
        .child(std::move(edge_tooltips))
        .child(component(context_menu, ContextMenuProps{menu_items, menu_position}))
        .child(component(global_dropdown, GlobalDropdownProps{}))
        .child(component(global_tooltip, GlobalTooltipProps{}));
    return reactive::Element(root.build());
}

// The controls of the "Legible text" section (not its faint caption, which is the gallery's own):
// the desk's legibility check, and every stepper's number between its buttons.
constexpr const char* legible_section = ".gallery-section[data-title=\"Legible text\"] > div:last-child";

// ---- outside programs, run without blocking the window's loop --------------------------------


// ---- page queries -------------------------------------------------------------------------------

using webview_shell::DesktopHandle;
using webview_shell::testing::ask;
using webview_shell::testing::wait_until;
using webview_shell::testing::inside_window_script;
using webview_shell::testing::pointer_to;
using webview_shell::testing::run_program;

// The buttons at the window's right edge and their tooltips, hovered in this order (outside the
// coroutine: g++ 12 cannot keep a braced list of string literals in a coroutine frame).
constexpr std::pair<const char*, const char*> edge_tooltips[] = {
    {".gallery-edge-tooltip-first", "Stop all"},
    {".gallery-edge-tooltip-second", "Reset the played marks of every cue in the show"},
};

// Asks until the page answers `expected`; the last answer otherwise.
runtime::Task<std::optional<std::string>> wait_for(DesktopHandle context, std::string script, std::string expected,
                                                   std::chrono::seconds limit = 30s) {
    auto started = std::chrono::steady_clock::now();
    std::optional<std::string> value;
    while (std::chrono::steady_clock::now() - started < limit) {
        value = co_await ask(context, script);
        if (value == expected) break;
        co_await runtime::sleep(50ms);
    }
    co_return value;
}

// "[a,b]" of two numbers.
std::optional<std::pair<double, double>> number_pair(const std::optional<std::string>& json) {
    if (!json) return std::nullopt;
    double a = 0, b = 0;
    if (std::sscanf(json->c_str(), "[%lf,%lf]", &a, &b) != 2) return std::nullopt;
    return std::pair{a, b};
}


// The 22 sheets the page has, in order, as "name:rules" (rules -1 when they cannot be read).
constexpr const char* sheets_script =
    "return Array.from(document.styleSheets).filter(s => s.href).map(s => { "
    "let n = -1; try { n = s.cssRules.length; } catch (e) {} "
    "return s.href.split('/').pop().replace(/-vqh[0-9a-f]{16}\\.css$/, '.css') + ':' + n; }).join(' ')";

// The controls' sheets and the list's; the others are placeholders until their windows arrive.
constexpr std::string_view control_sheets[] = {"main.css",    "light.css",   "dark.css",          "button.css",
                                               "tooltip.css", "cuetext.css", "stepper.css",       "dropdown.css",
                                               "slider.css",  "tabs.css",    "focus_overlay.css", "context_menu.css",
                                               "popup_button.css", "cuelist.css"};

// The top-level rules (style rules, @media, @keyframes) of a sheet's text that this page engine
// should keep: it drops a rule whose selector or at-rule it cannot parse, so its count falling
// short of this one names a rule the page never applies. Rules for another engine's pseudo-elements
// ("::-moz-...", for the web remote's browsers) are dropped by design and not counted.
int top_level_rules(std::string_view css) {
    int rules = 0;
    int depth = 0;
    std::size_t prelude = 0;
    for (std::size_t i = 0; i < css.size(); ++i) {
        if (css.substr(i, 2) == "/*") {
            i = std::min(css.find("*/", i + 2), css.size()) + 1;
            if (depth == 0) prelude = i + 1;
        } else if (css[i] == '"') {
            i = std::min(css.find('"', i + 1), css.size());
        } else if (css[i] == '{') {
            if (depth++ == 0 && css.substr(prelude, i - prelude).find("-moz-") == std::string_view::npos) ++rules;
        } else if (css[i] == '}') {
            if (--depth == 0) prelude = i + 1;
        }
    }
    return rules;
}

struct Look {
    std::string body_class;
    std::string element_height;
    std::string screenshot;  // file name below /tmp
};

runtime::Task<void> screenshot(const std::string& window, const std::string& name) {
    EXPECT_TRUE(co_await webview_shell::testing::screenshot(window, name, "TOLVANE_GALLERY_SCREENSHOTS")) << "no screenshot /tmp/" << name;
}

// The page point (viewport pixels) of an element's centre.
runtime::Task<std::optional<std::pair<double, double>>> centre_of(DesktopHandle context, std::string selector) {
    co_return number_pair(co_await ask(
        context, "const r = document.querySelector('" + selector +
                     "').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]"));
}


runtime::Task<void> drive(webview_shell::Shell& shell, webview_shell::GtkWindowingHost& host, Probe& probe) {
    auto context = shell.context(1);
    auto finish = [&] { (void)shell.shared()->host->post(webview_shell::ShellLoopEvent{webview_shell::ShellLoopEvent::Shutdown{}}); };
    if (!co_await wait_until([&] { return probe.mounted; }, 60s)) {
        ADD_FAILURE() << "the gallery never rendered";
        finish();
        co_return;
    }
    std::string window;
    for (int tries = 0; tries < 300 && window.empty(); ++tries) {
        window = co_await run_program(std::string("xdotool search --onlyvisible --name '^") + window_title + "' | head -n 1");
        if (window.empty()) co_await runtime::sleep(100ms);
    }
    if (window.empty()) {
        ADD_FAILURE() << "no gallery window on the display";
        finish();
        co_return;
    }
    (void)co_await run_program("xdotool windowfocus --sync " + window);
    (void)host;
    // Where the page last saw the pointer, for the messages of failed pointer steps.
    (void)co_await ask(context, "window._galleryPointer = 'none'; window.addEventListener('mousemove', "
                                "e => { window._galleryPointer = e.clientX + ',' + e.clientY; }, true); return null");
    auto pointer = [&]() -> runtime::Task<std::string> {
        co_return (co_await ask(context, "const p = window._galleryPointer; const [x, y] = p.split(','); "
                                         "const e = document.elementFromPoint(+x, +y); return p + ' over ' + (e ? e.outerHTML.slice(0, 300) : 'nothing')"))
            .value_or("?");
    };

    // Nothing shows (or takes the pointer) before the body names a theme.
    (void)co_await ask(context, "document.body.className = 'light'; return null");

    // The head: 22 sheets in the head's order, each readable; the controls' sheets carry rules, every
    // one of them parsed by the page.
    std::string sheets;
    for (int i = 0; i < 100; ++i) {
        auto answer = co_await ask(context, sheets_script);
        sheets = answer.value_or("");
        if (sheets.find(":-1") == std::string::npos && std::count(sheets.begin(), sheets.end(), ':') == 22) break;
        co_await runtime::sleep(100ms);
    }
    std::string expected_order;
    for (std::string_view name : style_sheets) expected_order += std::string(name) + ":";
    std::string order;
    {
        std::string list = sheets.size() >= 2 ? sheets.substr(1, sheets.size() - 2) : "";
        std::istringstream words(list);
        std::string word;
        while (words >> word) {
            const auto colon = word.find(':');
            const std::string name = word.substr(0, colon);
            const int rules = std::atoi(word.c_str() + colon + 1);
            order += name + ":";
            EXPECT_GE(rules, 0) << name << " could not be read";
            if (std::find(std::begin(control_sheets), std::end(control_sheets), name) != std::end(control_sheets)) {
                EXPECT_GT(rules, 0) << name << " has no rules";
                EXPECT_EQ(rules, top_level_rules(asset(name).bytes)) << name << " has rules the page dropped";
            }
        }
    }
    EXPECT_EQ(order, expected_order) << sheets;

    // The font: the embedded Inter face has loaded and the page can set text in it.
    EXPECT_EQ(co_await wait_for(context,
                                "return document.fonts.status === 'loaded' && document.fonts.check('16px Inter') && "
                                "[...document.fonts].some(f => f.family.replace(/\"/g, '') === 'Inter' && f.status === 'loaded')",
                                "true", 60s),
              std::optional<std::string>("true"));
    // The icons: every <img> decoded.
    EXPECT_EQ(co_await wait_for(context,
                                "const i = [...document.images]; return i.length > 5 && i.every(x => x.complete && x.naturalWidth > 0)",
                                "true"),
              std::optional<std::string>("true"));

    // The cue text fits its box: a whole pixel size between 6 and the size token, nothing spills.
    EXPECT_EQ(co_await wait_for(context,
                                "const w = document.querySelector('.gallery-cue-text .cue-text-content'); "
                                "const b = w && w.querySelector('.cue-text-body'); "
                                "if (!b || !w.classList.contains('cue-text-ready')) return 'not fitted'; "
                                "const size = parseFloat(b.style.fontSize); "
                                "const max = parseFloat(getComputedStyle(w).getPropertyValue('--cue-text-max-font-size')); "
                                "const c = w; "
                                "return Number.isInteger(size) && size >= 6 && size <= max && size > 12 && "
                                "c.scrollHeight <= c.clientHeight + 1 ? 'fits' : 'size ' + size + ' of ' + max + ', ' + "
                                "c.scrollHeight + ' in ' + c.clientHeight",
                                "\"fits\""),
              std::optional<std::string>("\"fits\""));

    // The tooltip: hovering the help button shows it inside the window.
    if (auto point = co_await centre_of(context, ".gallery-tooltip-button")) {
        (void)co_await run_program(pointer_to(window, point->first, point->second));
        EXPECT_EQ(co_await wait_for(context, "const t = document.querySelector('.tooltip'); return !!t && t.style.opacity === '1' && t.textContent",
                                    "\"A tooltip that stays inside the window\""),
                  std::optional<std::string>("\"A tooltip that stays inside the window\""))
            << "pointer at " << co_await pointer() << ", button at " << point->first << "," << point->second;
        // The first show of a text is placed inside the window (it waits for the page to hold its text).
        EXPECT_EQ(co_await wait_for(context, inside_window_script(".tooltip"), "\"inside\""),
                  std::optional<std::string>("\"inside\""));
    } else {
        ADD_FAILURE() << "no tooltip button";
    }

    // Tooltips at the window's right edge: the second, shown where the first left the tooltip,
    // still takes the width its text asks for, up to its max-width, instead of wrapping after a
    // word or two in what is left beside the edge.
    for (const auto& [selector, text] : edge_tooltips) {
        auto point = co_await centre_of(context, selector);
        if (!point) {
            ADD_FAILURE() << "no " << selector;
            continue;
        }
        (void)co_await run_program(pointer_to(window, point->first, point->second));
        const std::string shown = "\"" + std::string(text) + "\"";
        EXPECT_EQ(co_await wait_for(context, "const t = document.querySelector('.tooltip'); return !!t && t.style.opacity === '1' && t.textContent",
                                    shown),
                  std::optional<std::string>(shown));
        EXPECT_EQ(co_await wait_for(context, inside_window_script(".tooltip"), "\"inside\""),
                  std::optional<std::string>("\"inside\""));
        EXPECT_EQ(co_await wait_for(context, webview_shell::testing::legibility_script(".tooltip"), "[]", 5s),
                  std::optional<std::string>("[]"))
            << text;
    }
    (void)co_await run_program(pointer_to(window, 2, 2));

    // A disabled button with a tooltip: the hover shows the tooltip but not the hover look, a click
    // neither acts nor takes the focus, and leaving hides the tooltip.
    if (auto point = co_await centre_of(context, ".gallery-disabled-tooltip-button")) {
        const std::string look = "const b = document.querySelector('.gallery-disabled-tooltip-button'); "
                                 "const s = getComputedStyle(b); return [s.backgroundColor, s.opacity, document.activeElement === b]";
        const auto at_rest = co_await ask(context, look);
        (void)co_await run_program(pointer_to(window, point->first, point->second) + " && xdotool click 1");
        EXPECT_EQ(co_await wait_for(context, "const t = document.querySelector('.tooltip'); return !!t && t.style.opacity === '1' && t.textContent",
                                    "\"Stop selected cue\""),
                  std::optional<std::string>("\"Stop selected cue\""))
            << "pointer at " << co_await pointer() << ", button at " << point->first << "," << point->second;
        EXPECT_EQ(co_await ask(context, look), at_rest) << "the disabled button changed its look under the pointer";
        EXPECT_EQ(probe.disabled_presses, 0);
        (void)co_await run_program(pointer_to(window, 2, 2));
        EXPECT_EQ(co_await wait_for(context, "return document.querySelector('.tooltip').style.opacity", "\"0\""),
                  std::optional<std::string>("\"0\""))
            << "the tooltip stayed after the pointer left the disabled button";
    } else {
        ADD_FAILURE() << "no disabled tooltip button";
    }

    // The slider: a real drag of its thumb reports rising values as it goes.
    auto thumb = number_pair(co_await ask(
        context, "const s = document.querySelector('.gallery-slider input.slider'); const r = s.getBoundingClientRect(); "
                 "const f = parseFloat(s.style.getPropertyValue('--slider-fill')); "
                 "return [r.left + 11 + (r.width - 22) * f / 100, r.top + r.height / 2]"));
    EXPECT_TRUE(thumb.has_value());
    if (thumb) {
        (void)co_await run_program(pointer_to(window, thumb->first, thumb->second) + " && xdotool mousedown 1");
        EXPECT_EQ(co_await wait_for(context, "return document.querySelector('.gallery-slider input.slider').classList.contains('dragging')",
                                    "true"),
                  std::optional<std::string>("true"))
            << "pointer at " << co_await pointer();
        for (int step = 1; step <= 4; ++step) {
            const std::size_t before = probe.slider_values.size();
            (void)co_await run_program(pointer_to(window, thumb->first + step * 25, thumb->second));
            EXPECT_TRUE(co_await wait_until([&] { return probe.slider_values.size() > before; }, 20s)) << "step " << step;
        }
        (void)co_await run_program("xdotool mouseup 1");
        EXPECT_TRUE(std::is_sorted(probe.slider_values.begin(), probe.slider_values.end()));
        EXPECT_GT(probe.slider_values.size(), 3u);
        if (!probe.slider_values.empty()) {
            EXPECT_GT(probe.slider_values.back(), 0.3);
            EXPECT_LE(probe.slider_values.back(), 1.0);
        }
        EXPECT_EQ(co_await wait_for(context, "return document.querySelector('.gallery-slider input.slider').classList.contains('dragging')",
                                    "false"),
                  std::optional<std::string>("false"));
    }

    // The stepper: real clicks on its minus and its plus button each step the value (a button the
    // field painted over would give the click to the field instead).
    for (const auto& [end, shown] : {std::pair{"left", "\"2.5\""}, std::pair{"right", "\"3\""}}) {
        const std::string button = std::string(".stepper-wrapper > .stepper-button-") + end + " .button";
        if (auto point = co_await centre_of(context, button)) {
            (void)co_await run_program(pointer_to(window, point->first, point->second) + " && xdotool click 1");
            EXPECT_EQ(co_await wait_for(context, "return document.querySelector('input.stepper').value", shown),
                      std::optional<std::string>(shown))
                << "a click on the stepper's " << end << " button";
        } else {
            ADD_FAILURE() << "no stepper " << end << " button";
        }
    }

    // The dropdown: a click opens the window's list inside the window; Escape closes it.
    if (auto button = co_await centre_of(context, ".gallery-dropdown .button")) {
        (void)co_await run_program(pointer_to(window, button->first, button->second) + " && xdotool click 1");
        EXPECT_EQ(co_await wait_for(context, inside_window_script(".dropdown-global"), "\"inside\""),
                  std::optional<std::string>("\"inside\""));
        EXPECT_EQ(co_await wait_for(context, "return document.querySelectorAll('.dropdown-global .dropdown-link').length", "5"),
                  std::optional<std::string>("5"));
        (void)co_await run_program("xdotool key Escape");
        EXPECT_TRUE(co_await wait_until([&] { return probe.escapes_closing == 1; }, 20s)) << "Escape never reached the window";
        EXPECT_EQ(co_await wait_for(context, "return !document.querySelector('.dropdown-global')", "true"),
                  std::optional<std::string>("true"));
    } else {
        ADD_FAILURE() << "no dropdown button";
    }

    // A held ArrowDown repeats through the bridge; a held Ctrl+ArrowDown gives one key-down. The
    // page counts the keyboard's own repeats, so the hold lasts until repeats have happened.
    (void)co_await ask(context, "window._galleryRepeats = 0; if (!window._galleryCounting) { window._galleryCounting = true; "
                                "window.addEventListener('keydown', e => { if (e.repeat) ++window._galleryRepeats; }, true); } return null");
    (void)co_await run_program("xdotool windowfocus --sync " + window);
    (void)co_await run_program("xdotool keydown Down");
    EXPECT_TRUE(co_await wait_until([&] { return probe.arrow_downs >= 4; }, 30s)) << "ArrowDown held, " << probe.arrow_downs << " key-downs";
    (void)co_await run_program("xdotool keyup Down");
    EXPECT_EQ(co_await wait_for(context, "return window._galleryRepeats >= 3", "true"), std::optional<std::string>("true"));

    (void)co_await ask(context, "window._galleryRepeats = 0; return null");
    (void)co_await run_program("xdotool keydown ctrl keydown Down");
    EXPECT_EQ(co_await wait_for(context, "return window._galleryRepeats >= 5", "true"), std::optional<std::string>("true"))
        << "the keyboard never repeated";
    (void)co_await run_program("xdotool keyup Down keyup ctrl");
    // Mark the end of the hold with one more Ctrl+ArrowDown, so every earlier message has arrived.
    (void)co_await run_program("xdotool key ctrl+Down");
    EXPECT_TRUE(co_await wait_until([&] { return probe.ctrl_arrow_downs >= 2; }, 20s));
    EXPECT_EQ(probe.ctrl_arrow_downs, 2) << "a held Ctrl+ArrowDown repeated";
    std::printf("keys: %d ArrowDown key-downs while held, %d Ctrl+ArrowDown\n", probe.arrow_downs, probe.ctrl_arrow_downs);

    // Move the pointer off the controls, open the popup panel and the context menu, then look at
    // every theme and size: the size token, the screen.
    (void)co_await run_program(pointer_to(window, window_width - 2, window_height - 2));
    probe.popup_open->write(true);
    probe.menu_position->write(MenuPoint{std::pair{820.0, 420.0}});
    EXPECT_EQ(co_await wait_for(context, inside_window_script(".context-menu-popup"), "\"inside\""),
              std::optional<std::string>("\"inside\""));
    const std::vector<Look> looks{
        {"light", "40px", "gallery-light.png"},           {"dark", "40px", "gallery-dark.png"},
        {"light ui-small", "32px", "gallery-light-small.png"}, {"dark ui-small", "32px", "gallery-dark-small.png"},
        {"light ui-tiny", "26px", "gallery-light-tiny.png"},   {"dark ui-tiny", "26px", "gallery-dark-tiny.png"},
    };
    for (const Look& look : looks) {
        (void)co_await ask(context, "document.body.className = '" + look.body_class + "'; return null");
        EXPECT_EQ(co_await wait_for(context,
                                    "const b = document.querySelector('.gallery-section .button'); "
                                    "return getComputedStyle(b).getPropertyValue('--element-height').trim() + ' ' + "
                                    "b.getBoundingClientRect().height + 'px'",
                                    "\"" + look.element_height + " " + look.element_height + "\""),
                  std::optional<std::string>("\"" + look.element_height + " " + look.element_height + "\""))
            << look.body_class;
        // Two animation frames after the class change, the window shows the new look.
        (void)co_await wait_for(context, webview_shell::testing::two_frames_script, "true");
        EXPECT_EQ(co_await ask(context, webview_shell::testing::legibility_script(legible_section)),
                  std::optional<std::string>("[]"))
            << look.body_class;
        EXPECT_EQ(co_await ask(context, webview_shell::testing::steppers_cut_script(legible_section)),
                  std::optional<std::string>("[]"))
            << look.body_class;
        co_await screenshot(window, look.screenshot);
    }
    finish();
}

TEST(Gallery, EveryControlInEveryLookWithRealInput) {
    // Never hang: a stuck page fails the test.
    g_timeout_add_seconds(280, [](gpointer) -> gboolean {
        ADD_FAILURE() << "timed out";
        std::_Exit(1);
    }, nullptr);
    webview_shell::AssetTable& table = webview_shell::embedded_assets();
    for (const Asset& asset : embedded_asset_list()) table.add(std::string(asset.served_name), asset.bytes);

    runtime::UiExecutor executor;
    Probe probe;
    webview_shell::ShellConfig config;
    config.window_attributes.title = window_title;
    config.window_attributes.inner_size = std::pair{window_width, window_height};
    config.menu_setting = webview_shell::MenuSetting::given(nullptr);  // page point = window point
    config.custom_head = app_head_html();
    config.data_directory = std::filesystem::temp_directory_path() / ("tolvane-gallery-" + std::to_string(getpid()));
    runtime::JoinHandle<void> driver;
    int code = webview_shell::run_shell(executor, component(gallery, GalleryProps{&probe}), config,
                                        [&](webview_shell::Shell& shell, webview_shell::GtkWindowingHost& host) {
                                            driver = executor.spawn(drive(shell, host, probe));
                                        });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(driver.is_finished());
    std::error_code ignored;
    std::filesystem::remove_all(*config.data_directory, ignored);
}

}  // namespace
