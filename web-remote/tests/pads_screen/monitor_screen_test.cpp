// The remote's monitor on the test renderer: what it shows at a given page clock and clock offset,
// and how it runs on as the page clock moves.
#include <gtest/gtest.h>

#include <chrono>

#include "screen_harness.hpp"
#include "web_remote_ui/screens.hpp"

namespace pads_screen_test {
namespace {

RemoteCue playing(std::string id, std::uint64_t started_at, std::uint64_t length_ms) {
    RemoteCue c = cue(std::move(id));
    c.playing = true;
    c.started_at_epoch_ms = started_at;
    c.length_ms = length_ms;
    return c;
}

RemoteTimecode source(std::string id, double fps, std::int64_t nominal, bool drop_frame,
                      std::optional<TimecodeAnchor> anchor) {
    return RemoteTimecode{id, "TC " + id, fps, nominal, drop_frame, anchor};
}

constexpr std::int64_t offset_ms = 500;  // the desk's clock runs half a second ahead of the page's

struct Monitor : ScreenHarness {
    explicit Monitor(const RemoteSnapshot& s, std::int64_t page_now)
        : ScreenHarness(web_remote::ui::monitor_screen, s) {
        app->playback->set_clock_offset_ms(offset_ms);
        run_to(page_now);
    }
    // The page clock stands at `page_now` and the screen has taken its next reading.
    void run_to(std::int64_t page_now) {
        page_ms = page_now;
        r->advance(std::chrono::milliseconds(40));
    }
    // "number name elapsed remaining" of each playing row.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const auto* row : r->dom().query(".content")->children) {
            std::string line;
            for (const auto* part : row->children) {
                std::string text;
                collect_text(*part, text);
                line += (line.empty() ? "" : "|") + text;
            }
            out.push_back(line);
        }
        return out;
    }
    // "name text class" of each timecode source.
    std::vector<std::string> timecodes() const {
        std::vector<std::string> out;
        for (const auto* n : r->dom().query_all(".clock-timecode")) {
            const auto* display = n->children.at(1);
            out.push_back(n->children.at(0)->children.at(0)->text + " " + display->children.at(0)->text + " " +
                          *display->attribute("class"));
        }
        return out;
    }
};

TEST(MonitorScreen, ShowsOnlyPlayingCuesTheSelectedTextAndRunningSourcesOnTheDesksClock) {
    RemoteSnapshot s;
    s.cues = {playing("a", 10'000, 60'000), cue("b"), playing("cc", 40'000, 30'000)};
    s.cues[1].text = "Stand by <b>band</b>";
    s.selected_cue = 1;
    s.utc_offset_secs = 3600;
    // t2 at 29.97 drop-frame stood on frame 1799 (00:00:59;29) 40 ms before the screen reads, so it
    // now stands on 1800, labelled 00:01:00;02: labels ;00 and ;01 of that minute do not exist.
    s.timecodes = {source("t1", 25.0, 25, false, TimecodeAnchor{0, 10'000}),
                   source("t2", 30000.0 / 1001.0, 30, true, TimecodeAnchor{1799, 60'460}),
                   source("t3", 30000.0 / 1001.0, 30, true, std::nullopt),
                   source("t4", 1e300, 25, false, TimecodeAnchor{0, 0})};  // no desk's rate: idle, no wild count
    Monitor m(s, 60'000);                                                  // the desk's clock: 60.5 s

    EXPECT_EQ(m.texts(".text-auto-size"), std::vector<std::string>{"01:01:00"});
    EXPECT_EQ(m.rows(), (std::vector<std::string>{"001|Cue a|00:00:50|-00:00:09", "002|Cue cc|00:00:20|-00:00:09"}));
    EXPECT_EQ(m.timecodes(),
              (std::vector<std::string>{"TC t1 00:00:50:12 timecode-display", "TC t2 00:01:00;02 timecode-display",
                                        "TC t3 00:00:00;00 timecode-display idle",
                                        "TC t4 00:00:00:00 timecode-display idle"}));
    ASSERT_NE(m.r->dom().query(".cue-text-body"), nullptr);
    EXPECT_EQ(*m.r->dom().query(".cue-text-body")->inner_html, "Stand by <b>band</b>");

    // A second later by the page's clock, without any new snapshot.
    m.run_to(61'000);
    EXPECT_EQ(m.texts(".text-auto-size"), std::vector<std::string>{"01:01:01"});
    EXPECT_EQ(m.rows().front(), "001|Cue a|00:00:51|-00:00:08");
    EXPECT_EQ(m.timecodes().front(), "TC t1 00:00:51:12 timecode-display");

    // "a" stops and the page's user picks "a": its row goes, and its empty text leaves no box.
    s.cues[0].playing = false;
    m.publish(s);
    m.app->select("a");
    m.r->render();
    EXPECT_EQ(m.rows(), std::vector<std::string>{"002|Cue cc|00:00:21|-00:00:08"});
    EXPECT_EQ(m.r->dom().query(".cue-text-body"), nullptr);
}

TEST(MonitorScreen, TheTimeOfDayWrapsAtMidnightWithTheDesksZone) {
    struct Case {
        std::int64_t desk_ms;
        std::int32_t utc_offset_secs;
        const char* shown;
    };
    const Case cases[] = {
        {1'800'000, -3600, "23:30:00"},  // west of Greenwich, shortly after midnight UTC
        {86'399'999, 0, "23:59:59"},     // the day's last second
        {86'400'000 + 5'000, 7200, "02:00:05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        RemoteSnapshot s;
        s.utc_offset_secs = c.utc_offset_secs;
        Monitor m(s, c.desk_ms - offset_ms);
        EXPECT_EQ(m.texts(".text-auto-size"), std::vector<std::string>{c.shown});
        EXPECT_EQ(m.r->dom().query(".clock-timecodes"), nullptr) << "no sources, no grid";
    }
}

}  // namespace
}  // namespace pads_screen_test
