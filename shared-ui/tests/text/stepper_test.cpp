// The stepper as its parent sees it: the element tree, what the buttons and typed texts report
// (and what they do not), the page scripts that keep the shown text right, handler re-pointing,
// and typed text committed when the stepper goes away mid-edit.
#include "components/stepper/stepper.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/event_data.hpp"
#include "reactive/mounted_element.hpp"
#include "reactive/test_renderer.hpp"

using namespace shared_ui::components;
using reactive::script_json_string;

namespace {

// The signals a test writes to, plus the log in which the owner's handler records each report.
struct OwnerProps {
    reactive::Signal<double> value;
    reactive::Signal<StepperProps> options;  // step, decimals, disabled, fill
    reactive::Signal<bool> shown;
    reactive::Signal<int> generation;  // re-renders the owner alone
    // Shared with the handlers, which hold their own copy of the pointer, so a report made while
    // the stepper is being removed still finds the log.
    std::shared_ptr<std::vector<std::string>> log;
    bool operator==(const OwnerProps&) const = default;
};

// Stands in for a parent that hears reports but never stores them: value changes only when the
// test writes it.
reactive::Element owner(const OwnerProps& p) {
    const int generation = p.generation.read();
    StepperProps props = p.options.read();
    props.value = p.value.read();
    // The render number is captured by value, so every log line tells which render's handler was
    // called.
    props.on_change = reactive::use_callback<double>(
        [log = p.log, generation](double v) { log->push_back(fmt::format("{} from render {}", v, generation)); });
    // Placed after the signal reads and the use_callback hook, so that those run in the same order
    // whether or not the stepper is shown.
    if (!p.shown.read()) return reactive::el("div");
    return reactive::el("div").child(reactive::component(default_stepper, std::move(props)));
}

// A mounted stepper with its owner and helpers that act as the user. The renderer is built from
// props, so props has to stay the first member.
struct Stepper {
    OwnerProps props;
    reactive::TestRenderer r;
    explicit Stepper(double value, StepperProps options = {})
        : props{reactive::Signal<double>(value), reactive::Signal<StepperProps>(options), reactive::Signal<bool>(true),
                reactive::Signal<int>(0), std::make_shared<std::vector<std::string>>()},
          r(reactive::component(owner, props)) {
        r.render();
        // Drops whatever the mount sent, so take_scripts() returns only what a test caused.
        r.page().scripts.clear();
    }
    std::string id() { return *r.dom().query("input")->attribute("id"); }
    std::vector<std::string> take_log() { return std::exchange(*props.log, {}); }
    std::vector<std::string> take_scripts() { return std::exchange(r.page().scripts, {}); }
    void click(int which) {  // 0 minus, 1 plus
        // Relies on the minus button coming first in the tree. The event goes straight to the
        // element's id, and the render afterwards applies what the handler changed.
        r.dispatch(r.dom().query_all("button").at(static_cast<std::size_t>(which))->id, "click");
        r.render();
    }
    // Typing alone: the text is pending until change(), enter(), a focus-out or the removal
    // commits it.
    void input(const std::string& text) { r.dispatch("input", "input", reactive::FormData{text, {}, std::nullopt}); }
    void change(const std::string& text) { r.dispatch("input", "change", reactive::FormData{text, {}, std::nullopt}); }
    // Set composing to mimic the Enter that ends an input method's composition, which must not
    // commit.
    void enter(bool composing = false) {
        reactive::KeyboardData key;
        key.key = "Enter";
        key.is_composing = composing;
        r.dispatch("input", "keydown", key);
    }
    // The script expected after a focus-out. It writes without conditions, since the field has
    // just been left and may hold text that was not accepted.
    std::string reset_script(const std::string& text) {
        return "{ const el = document.getElementById(" + script_json_string(id()) +
               "); if (el) el.value = " + script_json_string(text) + "; }";
    }
    // The script expected when the value changes from outside. Unlike the reset it leaves a
    // focused field alone, so it cannot overwrite text while someone types.
    std::string sync_script(const std::string& text) {
        const std::string t = script_json_string(text);
        return "{ const el = document.getElementById(" + script_json_string(id()) +
               "); if (el && el !== document.activeElement && el.value !== " + t + ") el.value = " + t + "; }";
    }
};

StepperProps options(double step, std::uint16_t decimals, bool disabled = false, bool fill = false) {
    StepperProps p;
    p.step = step;
    p.decimals = decimals;
    p.disabled = disabled;
    p.fill = fill;
    return p;
}

}  // namespace

TEST(Stepper, BuildsItsWrapperAndInput) {
    Stepper s(2.5, options(0.5, 2));
    const std::string id = s.id();
    // The two blanks at the end are the empty places of the disabled and fill classes, which the
    // second stepper below fills.
    EXPECT_EQ(*s.r.dom().query(".stepper-wrapper")->attribute("class"), "horizontal stepper-wrapper  ");
    // Two decimals are an upper limit, not a fixed width: 2.5 is shown as "2.5", not "2.50".
    EXPECT_EQ(s.r.html_of("input"), "<input class=\"stepper\" type=\"number\" autocomplete=\"off\" id=\"" + id +
                                        "\" step=\"0.5\" value=\"2.5\">");
    EXPECT_EQ(s.r.dom().query_all("button").size(), 2u);
    EXPECT_NE(s.r.dom().query(".stepper-button-left"), nullptr);
    EXPECT_NE(s.r.dom().query(".stepper-button-right"), nullptr);

    Stepper off(2.5, options(1, 2, true, true));
    EXPECT_EQ(*off.r.dom().query(".stepper-wrapper")->attribute("class"),
              "horizontal stepper-wrapper disabled stepper-fill");
    // A disabled stepper shows an empty field even though its value is 2.5.
    EXPECT_EQ(off.r.html_of("input"), "<input class=\"stepper\" type=\"number\" autocomplete=\"off\" id=\"" + off.id() +
                                          "\" disabled=\"true\" step=\"1\" value=\"\">");
    off.click(0);
    off.click(1);
    EXPECT_TRUE(off.take_log().empty()) << "a disabled stepper reports nothing";
}

TEST(Stepper, NumbersItsInputsAcrossTheProcess) {
    Stepper a(0);
    Stepper b(0);
    const std::string first = a.id();
    ASSERT_EQ(first.rfind("stepper-input-", 0), 0u) << first;
    // The prefix is 14 characters long and the number follows. Only the difference of one is
    // checked, because other tests in the same process may already have used numbers.
    EXPECT_EQ(b.id(), "stepper-input-" + std::to_string(std::stoul(first.substr(14)) + 1));
}

TEST(Stepper, ButtonsReportTheUnroundedStep) {
    Stepper s(0.2, options(0.1, 1));
    s.click(1);
    s.click(0);
    // The owner does not store the first report, so both clicks start from 0.2: 0.2 + 0.1 gives
    // 0.30000000000000004 in binary floating point, and 0.2 - 0.1 gives 0.1.
    EXPECT_EQ(s.take_log(), (std::vector<std::string>{"0.30000000000000004 from render 0", "0.1 from render 0"}));
    // Fed back as the value, the long number is rounded to one decimal for display only.
    s.props.value.write(0.30000000000000004);
    s.r.render();
    EXPECT_EQ(*s.r.dom().query("input")->attribute("value"), "0.3");
}

TEST(Stepper, CommitsTypedTextOnChangeEnterAndFocusOut) {
    Stepper s(5, options(1, 0));
    const std::string id = s.id();

    // Exponent notation is valid input: "1e3" is reported as 1000, and only once, although Enter
    // is pressed three times.
    s.input("1e3");
    s.enter(true);  // inside a composition: nothing
    s.enter();
    s.enter();  // nothing typed since
    s.input("12");
    s.r.dispatch("input", "focusout");
    s.input("7");
    s.change("7");
    s.r.dispatch("input", "focusout");  // the change took the text: only the reset
    EXPECT_EQ(s.take_log(), (std::vector<std::string>{"1000 from render 0", "12 from render 0", "7 from render 0"}));
    // One reset for each focus-out. Both go back to "5" because the owner still holds that value,
    // whatever was reported.
    EXPECT_EQ(s.take_scripts(), (std::vector<std::string>{s.reset_script("5"), s.reset_script("5")}));

    // Text that is no finite number reports nothing and the display goes back to the value.
    for (const char* typed : {"nan", "inf", "-Infinity", "1e999", "abc"}) {
        // Each text goes through all three ways to commit, Enter, change and focus-out, and is
        // typed again each time since a commit uses up the pending text. "1e999" is written as a
        // number but is too large for a double.
        s.input(typed);
        s.enter();
        s.input(typed);
        s.change(typed);
        s.input(typed);
        s.r.dispatch("input", "focusout");
    }
    EXPECT_TRUE(s.take_log().empty());
}

TEST(Stepper, ShowsNewValueTextsThroughTheSyncScript) {
    Stepper s(2.5, options(1, 2));
    s.props.value.write(2.501);  // the same text: nothing to write
    s.r.render();
    EXPECT_TRUE(s.take_scripts().empty());
    // Rounded to two decimals this is a negative zero; the field must show "0" without the sign.
    s.props.value.write(-0.0001);
    s.r.render();
    EXPECT_EQ(s.take_scripts(), (std::vector<std::string>{s.sync_script("0")}));
    EXPECT_EQ(*s.r.dom().query("input")->attribute("value"), "0");
}

TEST(Stepper, AnEqualParentRenderKeepsTheStepperButNewReportsReachTheNewestHandler) {
    Stepper s(1, options(1, 0));
    // The number of batches sent so far; it must not grow when the owner renders again with
    // nothing new but its handler.
    const std::size_t batches = s.r.batches().size();
    s.props.generation.write(1);
    s.r.render();
    EXPECT_EQ(s.r.batches().size(), batches) << "nothing to send";
    s.click(1);
    // "render 1" proves that the click reached the handler of the latest render, although the
    // stepper itself sent no update.
    EXPECT_EQ(s.take_log(), (std::vector<std::string>{"2 from render 1"}));
}

// A window closed mid-edit sends no focus-out: the stepper commits what was typed as it goes.
TEST(Stepper, RemovedWhileTypingCommitsThePendingText) {
    Stepper s(1, options(1, 0));
    s.input("42");
    s.props.shown.write(false);
    s.r.render();
    EXPECT_EQ(s.take_log(), (std::vector<std::string>{"42 from render 0"}));

    // The other side of the rule: Enter has already used up "42", and the "nan" typed after it is
    // pending at removal but is no finite number, so the log keeps its single line.
    Stepper committed(1, options(1, 0));
    committed.input("42");
    committed.enter();
    committed.input("nan");
    committed.props.shown.write(false);
    committed.r.render();
    EXPECT_EQ(committed.take_log(), (std::vector<std::string>{"42 from render 0"})) << "once, and no NaN";
}
