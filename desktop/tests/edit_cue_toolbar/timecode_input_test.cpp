// The timecode field: its text for a duration at each frame rate, the parse of a typed text
// (clamps, drop-frame labels, malformed texts), the element it renders, the page sync that never
// rewrites a focused field, the focus-out rewrite, the input handler, and the overwrite listener
// run in a page double under node.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/event_data.hpp"
#include "reactive/mounted_element.hpp"
#include "reactive/test_renderer.hpp"
#include "../../../shared-ui/tests/support/node_page_check.hpp"
#include "ui/components/timecode_input/timecode_input.hpp"

namespace {

namespace tci = tolvane::ui::components::timecode_input;
using core::Duration;
using tci::TimecodeFps;

// Checks the timecode field in two ways: plain tests call its text, parse and script functions
// directly, and fixture tests mount it in an owner component and look at the rendered HTML, the
// recorded scripts and the reported durations. The owner passes signals down as props and collects
// reports without storing them, so a test changes the value only by writing a signal and then
// rendering. The recorded scripts are compared as text; the overwrite listener alone is run, in
// node.
Duration secs(double s) { return Duration::from_secs_f64(s); }

TEST(TimecodeInput, ShowsTheRoundedFrameOfTheValue) {
    struct Case {
        double seconds;
        TimecodeFps fps;
        const char* text;
    };
    const Case cases[] = {
        {3723.5, TimecodeFps::Fps25, "01:02:03:13"},      // 93,087.5 frames, the half rounded up
        {3723.5, TimecodeFps::Fps2997Df, "01:02:03;15"},  // 111,593.4 frames
        {60, TimecodeFps::Fps2997Df, "00:00:59;28"},      // 1,798 frames
        {60.06, TimecodeFps::Fps2997Df, "00:01:00;02"},   // 1,800 frames
        {0, TimecodeFps::Fps24, "00:00:00:00"},           // the zero duration
        {82800, TimecodeFps::Fps24, "23:00:00:00"},       // 1,987,200 frames
        {10.5, TimecodeFps::Fps30, "00:00:10:15"},        // 315 frames
    };
    for (const Case& c : cases)
        EXPECT_EQ(tci::timecode_input_text(secs(c.seconds), c.fps), c.text) << c.seconds << " s at " << int(c.fps);
}

// Groups are limited one by one: hours to 23, minutes and seconds to 59, frames to one below the
// nominal rate. A bad group counts as 0 and leaves the others standing, while a wrong number of
// groups makes the whole result zero. For drop-frame, 00:10:00;00 is 18,000 minus 2 * 9 skipped
// labels, so 17,982.
TEST(TimecodeInput, ParsesFourGroupsWithClampsAndDropFrameLabels) {
    struct Case {
        const char* text;
        TimecodeFps fps;
        std::int64_t frame;  // the frame the duration stands for at that rate
    };
    const Case cases[] = {
        {"50:00:00:00", TimecodeFps::Fps24, 82800 * 24},  // hours limited to 23
        {"00:99:99:00", TimecodeFps::Fps25, (59 * 60 + 59) * 25},
        {"00:00:00:30", TimecodeFps::Fps25, 24},
        {"00:00:00:30", TimecodeFps::Fps24, 23},
        {"00:00:00:30", TimecodeFps::Fps30, 29},
        {"00:00:00;30", TimecodeFps::Fps2997Df, 29},
        {"00:01:00;02", TimecodeFps::Fps2997Df, 1800},
        {"00:01:00;00", TimecodeFps::Fps2997Df, 1798},  // a label drop-frame skips
        {"00:10:00;00", TimecodeFps::Fps2997Df, 17982},
        {"00:00:10;00", TimecodeFps::Fps25, 250},  // both separators count anywhere
        {"+01:00:00:00", TimecodeFps::Fps25, 90000},
        {"-5:00:10:-3", TimecodeFps::Fps25, 250},  // negatives become 0
        {"aa:00:10:00", TimecodeFps::Fps25, 250},  // not a number: 0
        {"1 :00:10:00", TimecodeFps::Fps25, 250},
        {"+:00:10:00", TimecodeFps::Fps25, 250},
        {":00:10:00", TimecodeFps::Fps25, 250},                      // empty group
        {"99999999999999999999:00:10:00", TimecodeFps::Fps25, 250},  // beyond 64 bits: 0
        {"00:00:10", TimecodeFps::Fps25, 0},                         // three groups
        {"00:00:10:00:00", TimecodeFps::Fps25, 0},
        {"", TimecodeFps::Fps25, 0},
    };
    for (const Case& c : cases) {
        const Duration d = tci::parse_timecode_text(c.text, c.fps);
        // Converting back to frames lets one table serve every rate. The tolerance is needed
        // because a 29.97 frame rarely falls on a whole nanosecond; that rounding is far below a
        // millionth of a frame.
        const double frames = d.as_secs_f64() * tolvane::engine::timecode::exact_rate(c.fps);
        EXPECT_NEAR(frames, double(c.frame), 1e-6) << c.text << " at " << int(c.fps);
    }
    EXPECT_EQ(tci::parse_timecode_text("50:00:00:00", TimecodeFps::Fps24), Duration::from_secs(82800));
    // 1,800 frames * 1001 / 30000 is exactly 60.06 s, so this case can be compared without a
    // tolerance.
    EXPECT_EQ(tci::parse_timecode_text("00:01:00;02", TimecodeFps::Fps2997Df), (Duration{60, 60'000'000}));
    // After focus-out a skipped drop-frame label shows as the frame it counts as.
    EXPECT_EQ(tci::timecode_input_text(tci::parse_timecode_text("00:01:00;00", TimecodeFps::Fps2997Df),
                                       TimecodeFps::Fps2997Df),
              "00:00:59;28");
}

// A field inside an owner whose value and rate can change; the owner records every report and
// can remove the field.
struct OwnerProps {
    reactive::Signal<Duration> value{Duration{}};
    reactive::Signal<TimecodeFps> fps{TimecodeFps::Fps25};
    reactive::Signal<int> fields{1};
    // Held by pointer so that the callback and the fixture append to and read the same list, and
    // so that the defaulted equality compares the pointer: a new report does not make the props
    // differ.
    std::shared_ptr<std::vector<Duration>> reports = std::make_shared<std::vector<Duration>>();
    friend bool operator==(const OwnerProps&, const OwnerProps&) = default;
};
reactive::Element owner(const OwnerProps& p) {
    // Only records. Since the value signal stays as it was, the tests can tell what the field
    // reports from what its owner holds.
    reactive::Callback<Duration> report =
        reactive::use_callback<Duration>([reports = p.reports](Duration d) { reports->push_back(d); });
    auto root = reactive::el("div");
    for (int i = 0; i < p.fields.read(); ++i)
        root.child(reactive::component(
            tci::timecode_input, tci::TimecodeInputProps{p.value.read(), p.fps.read(), report}, std::to_string(i)));
    return root;
}

// GoogleTest builds a new fixture for each test, so reports and signals start fresh. `props` must
// stay declared before `r`, whose initializer reads it.
struct Field : ::testing::Test {
    OwnerProps props;
    reactive::TestRenderer r{reactive::component(owner, props)};
    std::vector<std::string>& scripts() { return r.page().scripts; }
    // Gives the first input's id; at least one field must be rendered, as the query result is
    // dereferenced unchecked.
    std::string id() { return *r.dom().query("input")->attribute("id"); }
};

TEST_F(Field, RendersOneTextFieldAndSyncsThePageOnlyWhenTheTextChanges) {
    const std::string field_id = id();
    EXPECT_TRUE(field_id.starts_with("timecode-input-")) << field_id;
    EXPECT_EQ(r.html(), "<div><input id=\"" + field_id +
                            "\" class=\"text-center timecode-display\" style=\"width: 11ch\" autocomplete=\"off\" "
                            "value=\"00:00:00:00\"></div>");
    // After the first render the page sync, which finds nothing to do; once mounted, the overwrite
    // listener.
    EXPECT_EQ(scripts(), (std::vector<std::string>{tci::timecode_sync_script(field_id, "00:00:00:00"),
                                                   tci::timecode_overwrite_script(field_id)}));
    EXPECT_EQ(tci::timecode_sync_script(field_id, "00:00:10:00"),
              "{ const el = document.getElementById(\"" + field_id +
                  "\"); if (el && el !== document.activeElement && el.value !== \"00:00:10:00\") el.value = "
                  "\"00:00:10:00\"; }");

    // Cleared so that the next comparison sees only what the following render sends.
    scripts().clear();
    props.value.write(secs(10));
    r.render();
    EXPECT_EQ(scripts(), (std::vector<std::string>{tci::timecode_sync_script(field_id, "00:00:10:00")}));
    // 10.01 * 25 = 250.25 rounds to frame 250, as 10 s does. The list is not cleared here, so the
    // size of 1 is the script from the previous step.
    props.value.write(secs(10.01));  // the same frame at 25 fps
    r.render();
    EXPECT_EQ(scripts().size(), 1u) << "an equal text writes nothing";
    props.fps.write(TimecodeFps::Fps2997Df);
    r.render();
    EXPECT_EQ(scripts().back(), tci::timecode_sync_script(field_id, "00:00:10;00"));  // 300 frames
    EXPECT_EQ(id(), field_id) << "the id is fixed for the instance";
    EXPECT_NE(r.html().find("value=\"00:00:00:00\""), std::string::npos) << "the initial value is set once";
}

TEST_F(Field, ReportsEveryEditParsedAndRewritesTheFieldOnFocusOut) {
    props.value.write(secs(3600));
    r.render();
    // None of these edits changes the owner's value, so 01:00:00:00 equals it and must still be
    // reported. "garbage" is a single group and therefore parses to zero.
    for (const char* typed : {"50:00:00:00", "01:00:00:00", "garbage"}) {
        reactive::FormData form;
        form.value = typed;
        r.dispatch("input", "input", form);
    }
    EXPECT_EQ(*props.reports,
              (std::vector<Duration>{Duration::from_secs(82800), Duration::from_secs(3600), Duration{}}))
        << "every edit is reported, also one equal to the value";
    EXPECT_EQ(props.value.peek(), Duration::from_secs(3600)) << "the owner decides what to store";

    scripts().clear();
    // The text comes from the owner's 3600 s, not from the last typed "garbage". Unlike the page
    // sync, this script tests neither focus nor the present text before it writes.
    r.dispatch("input", "focusout");
    EXPECT_EQ(scripts(), (std::vector<std::string>{tci::timecode_focus_out_script(id(), "01:00:00:00")}));
    EXPECT_EQ(scripts().front(),
              "{ const el = document.getElementById(\"" + id() + "\"); if (el) el.value = \"01:00:00:00\"; }");
}

TEST_F(Field, InstancesTakeConsecutiveIdsAndEachMountGetsTheListener) {
    const std::string first = id();
    // The prefix "timecode-input-" is 15 characters long, so the rest is the instance number. Only
    // the difference between two ids is compared, because the starting number depends on which
    // fields were mounted earlier in the process.
    const auto number = [](const std::string& element_id) { return std::stoull(element_id.substr(15)); };
    props.fields.write(2);
    r.render();
    const std::string second = *r.dom().query_all("input")[1]->attribute("id");
    EXPECT_EQ(number(second), number(first) + 1);
    // The list still holds the first field's scripts, hence the count by the second id; exactly
    // one means the listener was installed once for that mount.
    EXPECT_EQ(std::count(scripts().begin(), scripts().end(), tci::timecode_overwrite_script(second)), 1);
}

TEST(TimecodeInput, TheOverwriteListenerBehavesInAPageDouble) {
#ifndef TOLVANE_NODE
    GTEST_SKIP() << "node is not installed";
#else
    const std::string check = test_support::read_check_file(TIMECODE_INPUT_PAGE_CHECK);
    ASSERT_FALSE(check.empty()) << TIMECODE_INPUT_PAGE_CHECK;
    const std::string id = "timecode-input-7";
    // The `scripts` constant has to precede the check text that is appended to it. Each value goes
    // through script_json_string so that quotes inside the listener's source stay within a
    // JavaScript string literal.
    const std::string program =
        "const scripts = { overwrite: " + reactive::script_json_string(tci::timecode_overwrite_script(id)) +
        ", id: " + reactive::script_json_string(id) + " };\n" + check;
    const test_support::NodeRun run = test_support::run_node_program(TOLVANE_NODE, program, "timecode-input-page");
    EXPECT_EQ(run.status, 0) << run.output;
    // The closing message is required besides status 0, since a program that ends before reaching
    // its checks can also exit with 0.
    EXPECT_NE(run.output.find("all page checks passed"), std::string::npos) << run.output;
#endif
}

}  // namespace
