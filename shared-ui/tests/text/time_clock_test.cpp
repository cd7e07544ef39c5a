// Duration and time-of-day fields: the texts they show, what typed texts stand for, and what the
// owner hears and the field shows after focus leaves.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "components/clock_input/clock_input.hpp"
#include "components/time_input/time_input.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"

using namespace shared_ui::components;
using core::Duration;

namespace {

// Checks the duration and clock fields at two levels: first the plain functions that format and
// parse texts, through tables of cases, then the mounted components. For the latter an owner
// component stores each reported value in a signal and passes it back to the field, while a second
// signal counts the reports. A test types a text, reads both signals, and then takes focus away to
// see which text the field puts back.
Duration secs(std::uint64_t s, std::uint32_t nanos = 0) { return Duration{s, nanos}; }

// Keeps an unreadable text ("none") apart from a readable zero ("0s"). Nanoseconds are a plain
// count without padding, so 1.23 s prints as "1s+230000000ns".
std::string show(const std::optional<Duration>& d) {
    if (!d) return "none";
    return std::to_string(d->secs) + "s" + (d->nanos ? "+" + std::to_string(d->nanos) + "ns" : "");
}

// `expected` is in the form `show` prints, so one string covers both a duration and a refusal.
struct Parse {
    std::string typed;
    std::string expected;
};

}  // namespace

// Milliseconds are cut, not rounded: 456.7 ms shows .456 and 999,999 ns shows .000. Hours run past
// two digits, and zero is an empty text.
TEST(TimeInput, ShowsHoursMinutesSecondsAndMilliseconds) {
    EXPECT_EQ(duration_input_text(secs(0)), "");
    EXPECT_EQ(duration_input_text(secs(90)), "00:01:30.000");
    EXPECT_EQ(duration_input_text(secs(3723, 456'700'000)), "01:02:03.456");
    EXPECT_EQ(duration_input_text(secs(0, 999'999)), "00:00:00.000");
    EXPECT_EQ(duration_input_text(secs(360000)), "100:00:00.000");
}

TEST(TimeInput, ReadsTypedTexts) {
    // Parts may exceed 59 and carry over: "99:99" is 99 * 60 + 99 = 6039 s. Results stop at 99
    // hours, 356400 s, which the formatter itself does not enforce.
    const Parse cases[] = {
        {"", "0s"},
        {"abc", "0s"},
        {"90", "90s"},
        {"1:75", "135s"},
        {"1:5", "65s"},
        {"99:99", "6039s"},
        {"1:2:3:4", "3754s"},  // the third colon is dropped: 1:2:34
        {"1.2.3", "1s+230000000ns"},
        {"-5", "5s"},
        {" 1 : 30 ", "90s"},
        {".5", "0s+500000000ns"},
        {"5.", "5s"},
        {".", "none"},
        {"1.5:3", "none"},
        {":5", "none"},
        {"5:", "none"},
        {"100:00:00", "356400s"},
        {"356400.5", "356400s"},
        {"356399.9999999999", "356400s"},
        {"18446744073709551615", "356400s"},
        {"18446744073709551616", "none"},
        {"18446744073709551615:0:0", "356400s"},  // the fold saturates
        {"0.9999999999", "1s"},
        {"0.0000000016", "0s+2ns"},
        {"0.0000000015", "0s+2ns"},  // an exact half goes to the even count
        {"0.0000000025", "0s+2ns"},
        {"0.00000000250001", "0s+3ns"},
        {"1.23456789", "1s+234567890ns"},
    };
    for (const auto& c : cases) EXPECT_EQ(show(parse_duration_input(c.typed)), c.expected) << c.typed;
}

// Seconds are dropped, and hours past the day stop at 23 instead of wrapping: 30 h shows 23:00,
// not 06:00.
TEST(ClockInput, ShowsHoursAndMinutes) {
    EXPECT_EQ(clock_input_text(secs(0)), "00:00");
    EXPECT_EQ(clock_input_text(secs(9 * 3600 + 5 * 60 + 59, 5)), "09:05");
    EXPECT_EQ(clock_input_text(secs(30 * 3600)), "23:00");
}

TEST(ClockInput, ReadsTypedTexts) {
    // Without a colon, up to two digits are hours, and in longer texts the last two are minutes:
    // "930" is 9:30, 34200 s. Hours and minutes are capped separately, so "2400" becomes 23:00
    // (82800 s) and "25:75" becomes 23:59 (86340 s).
    const Parse cases[] = {
        {"9:5", "32700s"},   {"12:", "43200s"}, {":30", "1800s"},   {":", "0s"},         {"7", "25200s"},
        {"14", "50400s"},    {"930", "34200s"}, {"1430", "52200s"}, {"25:75", "86340s"}, {"2400", "82800s"},
        {"99:99", "86340s"}, {"abc", "0s"},     {"", "0s"},         {"9h 30", "34200s"}, {"123:45", "none"},
        {"1:2:3", "none"},   {"12345", "none"}, {"1:234", "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(show(parse_clock_input(c.typed)), c.expected) << c.typed;
}

namespace {

// An owner that keeps what its field reports, counts the reports and shows the field.
struct OwnerProps {
    // The test's copy and the mounted owner's copy refer to the same signals, which is how a test
    // sees what the owner stored.
    reactive::Signal<Duration> value;
    reactive::Signal<int> reports;
    bool clock = false;
    bool operator==(const OwnerProps&) const = default;
};

reactive::Element owner(const OwnerProps& p) {
    auto on_change = reactive::use_callback<Duration>([value = p.value, reports = p.reports](Duration d) {
        value.write(d);
        reports.update([](int& n) { ++n; });
    });
    if (p.clock) return reactive::component(clock_input, ClockInputProps{p.value.read(), on_change});
    return reactive::component(time_input, TimeInputProps{p.value.read(), on_change});
}

// `props` must stay declared before `r`, because members are initialized in that order and the
// renderer is built from `props`.
struct Field {
    OwnerProps props;
    reactive::TestRenderer r;
    explicit Field(bool clock, Duration start)
        : props{reactive::Signal<Duration>(start), reactive::Signal<int>(0), clock},
          r(reactive::component(owner, props)) {
        r.render();
    }
    void type(const std::string& text) {
        r.dispatch("input", "input", reactive::FormData{text, {}, std::nullopt});
        // Lets the owner's new value reach the field before the next step; a focus-out looks at
        // the text the field was last given.
        r.render();
    }
    // What the page shows once focus leaves: the value written by the focus-out script.
    std::string after_focus_out() {
        r.dispatch("input", "focusout");
        const std::string& script = r.page().scripts.back();
        // 12 is the length of the searched text, so `at` lands on the first character of the
        // value. The value ends at the next quote, which works because these time texts contain
        // none.
        const std::size_t at = script.find("el.value = \"") + 12;
        return script.substr(at, script.find('"', at) - at);
    }
};

}  // namespace

TEST(TimeInput, ReportsEachNewValueAndShowsTheOwnersFormOnFocusOut) {
    Field f(false, secs(0));
    EXPECT_EQ(f.r.html(), "<input id=\"" + *f.r.dom().query("input")->attribute("id") +
                              "\" type=\"text\" class=\"fill text-center time-input\" autocomplete=\"off\" style=\"\" "
                              "placeholder=\"00:00:00.000\" value=\"\">");
    // 6039 s is 1 h 40 min 39 s, so the field replaces the typed form with 01:40:39.000.
    f.type("99:99");
    EXPECT_EQ(f.props.value.peek(), secs(6039));
    EXPECT_EQ(f.after_focus_out(), "01:40:39.000");

    f.type("1:40:39");  // the same value: nothing to report
    f.type("1.5:3");    // unreadable: nothing either, and focus-out restores the owner's text
    EXPECT_EQ(f.props.reports.peek(), 1);
    EXPECT_EQ(f.after_focus_out(), "01:40:39.000");

    f.type("");  // emptied: zero, shown as the placeholder
    EXPECT_EQ(f.props.value.peek(), secs(0));
    EXPECT_EQ(f.after_focus_out(), "");
}

TEST(ClockInput, ReportsWhatChangesTheShownTimeOnly) {
    Field f(true, secs(10 * 3600 + 30 * 60 + 15));
    EXPECT_NE(f.r.html().find("class=\"text-center\" autocomplete=\"off\" style=\"width: 5ch\" placeholder=\"HH:MM\""),
              std::string::npos)
        << f.r.html();
    f.type("10:30");
    EXPECT_EQ(f.props.reports.peek(), 0) << "same clock text: the seconds stay";
    // A different minute replaces the whole value, so the 15 seconds from the start are gone:
    // 37860 s.
    f.type("10:31");
    EXPECT_EQ(f.props.value.peek(), secs(10 * 3600 + 31 * 60));
    f.type("99:99");
    EXPECT_EQ(f.after_focus_out(), "23:59");
    // Five digits are unreadable, so the count stays at the two reports from 10:31 and 99:99.
    f.type("12345");
    EXPECT_EQ(f.props.reports.peek(), 2);
    EXPECT_EQ(f.after_focus_out(), "23:59");
}

TEST(TimeInput, EnterAndEscapeReportNothing) {
    // Nothing is typed beforehand, so a report could only come from the keys themselves.
    Field f(false, secs(5));
    for (const char* key : {"Enter", "Escape"}) {
        reactive::KeyboardData data;
        data.key = key;
        f.r.dispatch("input", "keydown", data);
    }
    f.r.render();
    EXPECT_EQ(f.props.reports.peek(), 0);
}
