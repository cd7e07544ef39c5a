// The text field: its element for each option, the page scripts it sends and when, what the
// owner hears, and the hold-back of owner texts while the user types (played in a real page on a
// virtual clock).
#include "components/text_input/text_input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "page_run.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/event_data.hpp"
#include "reactive/mounted_element.hpp"
#include "reactive/test_renderer.hpp"

using namespace shared_ui::components;
using reactive::script_json_string;

namespace {

// An owner whose text and options the test changes, logging what the field reports.
struct OwnerProps {
    reactive::Signal<std::string> value;
    reactive::Signal<TextInputProps> options;  // everything but value and handlers
    std::shared_ptr<std::vector<std::string>> log;
    bool operator==(const OwnerProps&) const = default;
};

reactive::Element owner(const OwnerProps& p) {
    TextInputProps props = p.options.read();
    props.value = p.value.read();
    auto log = p.log;
    props.on_input = reactive::use_callback<std::string>([log](std::string text) { log->push_back("input " + text); });
    props.on_enter = reactive::use_callback<>([log] { log->push_back("enter"); });
    props.on_escape = reactive::use_callback<>([log] { log->push_back("escape"); });
    return reactive::component(text_input, std::move(props));
}

struct Field {
    OwnerProps props;
    reactive::TestRenderer r;
    Field(std::string value, TextInputProps options, std::string page_answer = "null")
        : props{reactive::Signal<std::string>(std::move(value)), reactive::Signal<TextInputProps>(std::move(options)),
                std::make_shared<std::vector<std::string>>()},
          r(reactive::component(owner, props)) {
        r.page().script_result = std::move(page_answer);
    }
    std::string id() { return *r.dom().query("input")->attribute("id"); }
    std::string quoted_id() { return script_json_string(id()); }
    std::vector<std::string> take_scripts() { return std::exchange(r.page().scripts, {}); }
    void key(std::string key, bool composing = false) {
        reactive::KeyboardData data;
        data.is_composing = composing;
        data.key = std::move(key);
        r.dispatch("input", "keydown", data);
    }
    void input(std::string text) {
        r.dispatch("input", "input", reactive::FormData{std::move(text), {}, std::nullopt});
    }
};

std::string sync_script(const std::string& id, bool show_end, bool force, const std::string& value, bool hold) {
    const std::string v = script_json_string(value);
    return "{ const el = document.getElementById(" + id +
           "); if (el) { const put = (v) => { if (el.value !== v) el.value = v; if (" + (show_end ? "true" : "false") +
           " && el !== document.activeElement) el.scrollLeft = el.scrollWidth; }; const quiet = () => Date.now() - "
           "(+el.dataset.typed || 0) > 1500; if (" +
           (force ? "true" : "false") + " || el !== document.activeElement) { delete el.dataset.pending; put(" + v +
           "); } else if (" + (hold ? "true" : "false") + ") { el.dataset.pending = " + v +
           "; const tick = () => { if (el.dataset.pending === undefined) { delete el.dataset.waiting; return; } if (el "
           "!== document.activeElement || quiet()) { const v = el.dataset.pending; delete el.dataset.pending; delete "
           "el.dataset.waiting; put(v); return; } setTimeout(tick, 400); }; if (!el.dataset.waiting) { "
           "el.dataset.waiting = '1'; setTimeout(tick, 400); } } } }";
}

std::vector<std::string> sorted_attributes(const std::string& html) {
    std::vector<std::string> out;
    for (std::size_t at = html.find(' '); at != std::string::npos;) {
        const std::size_t quote = html.find('"', html.find('"', at) + 1);
        out.push_back(html.substr(at + 1, quote - at));
        at = html.find(' ', quote);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A row of text fields, the first masked while `first_masked` holds, the others always masked.
struct FieldsProps {
    reactive::Signal<int> count;
    reactive::Signal<bool> first_masked;
    bool operator==(const FieldsProps&) const = default;
};
reactive::Element fields(const FieldsProps& p) {
    auto row = reactive::el("div");
    for (int i = 0; i < p.count.read(); ++i)
        row.child(reactive::component(text_input, TextInputProps{.masked = i > 0 || p.first_masked.read()}));
    return row;
}
// How many masking checks the page was sent since the last call.
std::size_t checks(reactive::TestRenderer& r) {
    auto scripts = std::exchange(r.page().scripts, {});
    return std::count(scripts.begin(), scripts.end(), "return CSS.supports('-webkit-text-security', 'disc');");
}
}  // namespace

TEST(TextInput, NumbersItsFieldsAcrossTheProcess) {
    Field a("", {});
    Field b("", {});
    const std::string first = a.id();
    ASSERT_EQ(first.rfind("text-input-", 0), 0u) << first;
    EXPECT_EQ(b.id(), "text-input-" + std::to_string(std::stoul(first.substr(11)) + 1));
    a.props.value.write("changed");
    a.r.render();
    EXPECT_EQ(a.id(), first);
}

TEST(TextInput, ElementFollowsTheOptions) {
    struct Case {
        TextInputProps options;
        std::string page_answer;
        std::string first;  // before the masked check has answered
        std::string settled;
    };
    const std::string rest = "style=\"color: red\" placeholder=\"Name\" value=\"x\">";
    const Case cases[] = {
        {{.class_name = "wide", .style = "color: red", .placeholder = "Name"},
         "true",
         "type=\"text\" class=\"wide\" autocomplete=\"off\" " + rest,
         "type=\"text\" class=\"wide\" autocomplete=\"off\" " + rest},
        {{.class_name = "wide", .style = "color: red", .placeholder = "Name", .masked = true},
         "true",
         "type=\"password\" class=\"wide\" autocomplete=\"off\" autocorrect=\"off\" autocapitalize=\"off\" "
         "spellcheck=\"false\" " +
             rest,
         "type=\"text\" class=\"wide masked\" autocomplete=\"off\" autocorrect=\"off\" autocapitalize=\"off\" "
         "spellcheck=\"false\" " +
             rest},
        {{.style = "color: red", .placeholder = "Name", .masked = true},
         "true",
         "type=\"password\" class=\"\" autocomplete=\"off\" autocorrect=\"off\" autocapitalize=\"off\" "
         "spellcheck=\"false\" " +
             rest,
         "type=\"text\" class=\" masked\" autocomplete=\"off\" autocorrect=\"off\" autocapitalize=\"off\" "
         "spellcheck=\"false\" " +
             rest},
        {{.class_name = "wide", .style = "color: red", .placeholder = "Name", .masked = true},
         "false",
         "type=\"password\" class=\"wide\" autocomplete=\"off\" autocorrect=\"off\" autocapitalize=\"off\" "
         "spellcheck=\"false\" " +
             rest,
         "type=\"password\" class=\"wide\" autocomplete=\"off\" autocorrect=\"off\" autocapitalize=\"off\" "
         "spellcheck=\"false\" " +
             rest},
        {{.class_name = "n", .style = "color: red", .placeholder = "Name", .decimal = true},
         "null",
         "type=\"text\" class=\"n\" autocomplete=\"off\" inputmode=\"decimal\" " + rest,
         "type=\"text\" class=\"n\" autocomplete=\"off\" inputmode=\"decimal\" " + rest},
    };
    for (const Case& c : cases) {
        Field f("x", c.options, c.page_answer);
        const std::string head = "<input id=\"" + f.id() + "\" ";
        EXPECT_EQ(f.r.html(), head + c.first) << c.first;
        // The first check ran with the first render, before the test could set the page's
        // answer: switching the mask off and on again asks once more.
        TextInputProps options = c.options;
        options.masked = false;
        f.props.options.write(options);
        f.r.render();
        f.props.options.write(c.options);
        f.r.render();
        f.r.render();  // the answer arrives on the next turn of the executor
        // Attributes added back go to the end in a page, so the settled element is compared
        // attribute by attribute.
        EXPECT_EQ(sorted_attributes(f.r.html()), sorted_attributes(head + c.settled)) << c.settled;
        const auto scripts = f.take_scripts();
        const bool asked = std::find(scripts.begin(), scripts.end(),
                                     "return CSS.supports('-webkit-text-security', 'disc');") != scripts.end();
        EXPECT_EQ(asked, c.options.masked);
    }
}

TEST(TextInput, SendsItsScriptsOnMountSyncAndFocusOut) {
    Field f("first", {.autofocus = true, .show_end = true});
    f.r.render();
    const std::string id = f.quoted_id();
    EXPECT_EQ(f.take_scripts(),
              (std::vector<std::string>{
                  sync_script(id, true, false, "first", false),
                  "{ const el = document.getElementById(" + id +
                      "); if (el) { const end = () => { if (el !== document.activeElement) el.scrollLeft = "
                      "el.scrollWidth; }; new ResizeObserver(end).observe(el); end(); } }",
                  "{ const el = document.getElementById(" + id +
                      "); const go = () => { if (el) { el.focus(); el.select(); } }; const drawn = () => "
                      "requestAnimationFrame(() => setTimeout(go, 0)); if (document.visibilityState === 'visible') "
                      "drawn(); else document.addEventListener('visibilitychange', drawn, { once: true }); }",
              }));

    f.props.value.write("first");  // same content: no sync
    f.r.render();
    f.props.value.write("it's \"second\"");
    f.r.render();
    EXPECT_EQ(f.take_scripts(), (std::vector<std::string>{sync_script(id, true, false, "it's \"second\"", false)}));

    f.r.dispatch("input", "focusout");
    EXPECT_EQ(f.take_scripts(),
              (std::vector<std::string>{
                  "{ const el = document.getElementById(" + id + "); if (el) { delete el.dataset.pending; el.value = " +
                  script_json_string("it's \"second\"") + "; if (true) el.scrollLeft = el.scrollWidth; } }"}));
    EXPECT_TRUE(f.props.log->empty()) << "losing focus reports nothing";
}

TEST(TextInput, ReportsEditsAndKeysAndEnterWritesTheNextOwnerTextAtOnce) {
    Field f("a", {.hold_while_typing = true});
    f.r.render();
    const std::string id = f.quoted_id();
    f.take_scripts();

    f.input("ab");
    f.key("Enter", true);  // inside a composition: nothing
    f.key("Escape", true);
    f.key("Tab");
    f.key("Enter");
    f.props.value.write("ab!");
    f.r.render();
    f.key("Escape");
    f.key("Enter");
    f.input("abc");  // an edit after Enter takes the forced write back
    f.props.value.write("abc");
    f.r.render();
    EXPECT_EQ(*f.props.log, (std::vector<std::string>{"input ab", "enter", "escape", "enter", "input abc"}));
    EXPECT_EQ(f.take_scripts(), (std::vector<std::string>{sync_script(id, false, true, "ab!", true),
                                                          sync_script(id, false, false, "abc", true)}));
}

TEST(TextInput, TheOwnerTakingTheTypedTextSendsNoSyncButAnyOtherTextOrALostFocusDoes) {
    Field f("a", {});
    f.r.render();
    const std::string id = f.quoted_id();
    f.take_scripts();

    f.input("ab");
    f.props.value.write("ab");  // what the field shows already
    f.r.render();
    EXPECT_TRUE(f.take_scripts().empty());

    f.input("abc");
    f.props.value.write("ABC");  // the owner changed it: the field must show the owner's
    f.r.render();
    EXPECT_EQ(f.take_scripts(), (std::vector<std::string>{sync_script(id, false, false, "ABC", false)}));

    // Focus left before the owner's text came: the focus-out wrote the earlier text, so it syncs.
    f.input("abcd");
    f.r.dispatch("input", "focusout");
    f.take_scripts();
    f.props.value.write("abcd");
    f.r.render();
    EXPECT_EQ(f.take_scripts(), (std::vector<std::string>{sync_script(id, false, false, "abcd", false)}));
}

// The hold-back of owner texts while the user types, in a real page: the field's own scripts are
// played on a virtual clock in the order the component sends them.
TEST(TextInput, HoldsOwnerTextsBackWhileTheUserTypes) {
    Field held("", {.hold_while_typing = true});
    Field plain("", {});
    held.r.render();
    plain.r.render();
    const std::string h = held.id();
    const std::string p = plain.id();
    auto run_all = [](Field& f) {
        std::string js;
        for (const std::string& s : f.take_scripts()) js += "run(" + script_json_string(s) + ");\n";
        return js;
    };
    auto owner_sends = [&](Field& f, const std::string& text) {
        f.props.value.write(text);
        f.r.render();
        return run_all(f);
    };
    auto sample_until = [](const std::string& el, int from, int to) {
        return "for (let t = " + std::to_string(from) + "; t <= " + std::to_string(to) +
               "; t += 100) { advance(t === " + std::to_string(from) + " ? 0 : 100); note(t + ' ' + " + el +
               ".value); }\n";
    };

    std::string js = "const h = document.getElementById('" + h + "');\nconst p = document.getElementById('" + p +
                     "');\n" + run_all(held) + run_all(plain);
    // Typed at 0, the owner answers at 200: written at the first 400 ms tick more than 1500 ms
    // after the keystroke, 1800.
    js += "focus(h); type(h, 'ab'); advance(200);\n" + owner_sends(held, "one") + sample_until("h", 200, 1900);
    // A second owner text replaces the first; a keystroke meanwhile postpones the write (ticks at
    // 2400, 2800, ... from the first arrival; the last keystroke at 3000).
    js += "type(h, 'abc'); advance(100);\n" + owner_sends(held, "two") + owner_sends(held, "three") +
          "advance(1000); type(h, 'abcd');\n" + sample_until("h", 3000, 4800);
    // Focus leaving writes the owner's text at once and ends the chain.
    js += owner_sends(held, "four");
    held.r.dispatch("input", "focusout");
    js += "blur();\n" + run_all(held) +
          "note('left ' + h.value + ' ' + (h.dataset.pending === undefined)); "
          "advance(800); note('later ' + h.value);\n";
    // Without hold-back a focused field keeps the typed text until focus leaves.
    js += "focus(p); type(p, 'typed');\n" + owner_sends(plain, "owner") + "advance(5000); note('plain ' + p.value);\n";
    plain.r.dispatch("input", "focusout");
    js += "blur();\n" + run_all(plain) + "note('plain left ' + p.value);\n";

    const auto out = text_tests::run_on_virtual_clock(held.r.html() + plain.r.html(), js);
    if (!out) GTEST_SKIP() << "no browser";
    EXPECT_EQ(*out,
              "200 ab\n300 ab\n400 ab\n500 ab\n600 ab\n700 ab\n800 ab\n900 ab\n1000 ab\n1100 ab\n1200 ab\n1300 ab\n"
              "1400 ab\n1500 ab\n1600 ab\n1700 ab\n1800 one\n1900 one\n"
              "3000 abcd\n3100 abcd\n3200 abcd\n3300 abcd\n3400 abcd\n3500 abcd\n3600 abcd\n3700 abcd\n3800 abcd\n"
              "3900 abcd\n4000 abcd\n4100 abcd\n4200 abcd\n4300 abcd\n4400 abcd\n4500 abcd\n4600 abcd\n4700 abcd\n"
              "4800 three\n"
              "left four true\nlater four\nplain typed\nplain left owner");
}

TEST(TextInput, AMaskedFieldMountedAfterItsPageAnsweredTheMaskingCheckAsksNoMore) {
    FieldsProps props{reactive::Signal<int>(1), reactive::Signal<bool>(true)};
    reactive::TestRenderer r(reactive::component(fields, props));
    r.render();
    EXPECT_EQ(checks(r), 1u);
    r.page().script_result = "true";
    props.first_masked.write(false);
    r.render();
    props.first_masked.write(true);
    r.render();
    r.render();
    EXPECT_EQ(checks(r), 1u) << "a changed mask asks the page again";
    props.count.write(2);
    r.render();
    EXPECT_EQ(checks(r), 0u);
    EXPECT_EQ(r.html().find("password"), std::string::npos) << r.html();
    // Another page asks for itself.
    FieldsProps other_props{reactive::Signal<int>(1), reactive::Signal<bool>(true)};
    reactive::TestRenderer other(reactive::component(fields, other_props));
    EXPECT_EQ(checks(other), 1u);
    EXPECT_NE(other.html().find("password"), std::string::npos) << other.html();
}
