// Values of a show that no engine can use (a volume of 1e308, NaN or below zero, a delay of
// thousands of hours, a start time past midnight, an end before the start) are brought within what
// the engine plays and the controls set as the show is read, each counted with the first place it
// was met, and saved back as the limited value; values within the bounds are kept and counted
// nowhere.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <optional>
#include <string>

#include "engine/project/project_reader.hpp"
#include "engine/project/project_writer.hpp"
#include "engine/project/value_forms.hpp"

namespace tolvane::engine::project {
namespace {

std::string in_cue(std::string_view cue_attributes, std::string_view tracks) {
    return fmt::format("<p><outputs><output id=\"o\" name=\"Main\"/></outputs><cues><cue id=\"c\"{}><tracks>{}</tracks>"
                       "</cue></cues></p>",
                       cue_attributes, tracks);
}
std::string audio(std::string_view attributes) { return in_cue("", fmt::format("<audio {}/>", attributes)); }
std::string output(std::string_view attributes) {
    return fmt::format("<p><outputs><output id=\"o\" name=\"Main\" {}/></outputs></p>", attributes);
}

const Track& track(const Project& p) { return p.cues.at(0).tracks.at(0); }
std::string number(double v) { return fmt::format("{}", v); }
std::string time(core::Duration d) { return format_duration_text(d); }

struct Case {
    std::string xml;
    std::function<std::string(const Project&)> value;
    std::string expected;
    std::optional<LimitedValue> noted;  // none: nothing limited
};

TEST(ValueLimits, EachValueOutsideItsBoundsIsLimitedAndNoted) {
    const auto track_volume = [](const Project& p) { return number(track(p).audio()->volume); };
    const auto click_volume = [](const Project& p) { return number(track(p).click()->volume); };
    const auto output_volume = [](const Project& p) { return number(p.outputs.at(0).volume); };
    const auto delay = [](const Project& p) { return time(track(p).delay); };
    const auto end = [](const Project& p) { return time(track(p).audio()->end); };
    const auto start_time = [](const Project& p) { return time(p.cues.at(0).starttime); };
    const std::string click = R"(<click volume="{}" bpm="120" length="00:00:10"/>)";
    const Case cases[] = {
        {audio(R"(volume="1e308")"), track_volume, "31.622776601683793", LimitedValue::TrackVolume},
        {audio(R"(volume="NaN")"), track_volume, "1", LimitedValue::TrackVolume},
        {audio(R"(volume="-inf")"), track_volume, "1", LimitedValue::TrackVolume},
        {audio(R"(volume="-0.5")"), track_volume, "0", LimitedValue::TrackVolume},
        {audio(R"(volume="31.6")"), track_volume, "31.6", std::nullopt},
        // Held under the stored true peak's ceiling (-18 dBTP: +17 dB), as the fader holds it.
        {in_cue("", R"(<audio volume="1e308"><sourceinfo truepeakdb="-18"/></audio>)"), track_volume, "7.079457843841379",
         LimitedValue::TrackVolume},
        {in_cue("", R"(<audio volume="31.6"><sourceinfo truepeakdb="-18"/></audio>)"), track_volume, "7.079457843841379",
         LimitedValue::TrackVolume},
        {in_cue("", R"(<audio volume="7"><sourceinfo truepeakdb="-18"/></audio>)"), track_volume, "7", std::nullopt},
        {audio(R"(volume="-0")"), track_volume, "0", std::nullopt},
        {in_cue("", fmt::format(fmt::runtime(click), "5")), click_volume, "1", LimitedValue::TrackVolume},
        {in_cue("", fmt::format(fmt::runtime(click), "nan")), click_volume, "0.5", LimitedValue::TrackVolume},
        {in_cue("", fmt::format(fmt::runtime(click), "1")), click_volume, "1", std::nullopt},
        {output(R"(volume="NaN")"), output_volume, "1", LimitedValue::OutputVolume},
        {output(R"(volume="1e308")"), output_volume, "1", LimitedValue::OutputVolume},
        {output(R"(volume="-1")"), output_volume, "0", LimitedValue::OutputVolume},
        {output(R"(volume="0.25")"), output_volume, "0.25", std::nullopt},
        {audio(R"(delay="5000:00:00")"), delay, "99:00:00", LimitedValue::Time},
        {audio(R"(delay="99:00:00")"), delay, "99:00:00", std::nullopt},
        {audio(R"(fadeout="1000:00:00.5")"), [](const Project& p) { return time(track(p).audio()->fadeout); },
         "99:00:00", LimitedValue::Time},
        {in_cue("", R"(<go mode="Wait" startoverride="400:00:00"/>)"),
         [](const Project& p) { return time(track(p).go()->startoverride); }, "99:00:00", LimitedValue::Time},
        {in_cue(R"( loopcrossfade="100:00:00")", ""), [](const Project& p) { return time(p.cues.at(0).loopcrossfade); },
         "99:00:00", LimitedValue::Time},
        {in_cue(R"( starttime="25:61:61")", ""), start_time, "23:59:00", LimitedValue::TimeOfDay},
        {in_cue(R"( endtime="24:00:00")", ""), [](const Project& p) { return time(p.cues.at(0).endtime); }, "23:59:00",
         LimitedValue::TimeOfDay},
        {in_cue(R"( starttime="23:59:30.5")", ""), start_time, "23:59:30.5000000", std::nullopt},
        {audio(R"(start="00:00:05" end="00:00:01")"), end, "00:00:00", LimitedValue::TrackEnd},
        {audio(R"(start="00:00:05" end="00:00:05.005")"), end, "00:00:00", LimitedValue::TrackEnd},
        {audio(R"(start="00:00:05" end="00:00:05.010")"), end, "00:00:05.0100000", std::nullopt},
        {audio(R"(start="00:00:05")"), end, "00:00:00", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto read = read_project_text(c.xml);
        ASSERT_TRUE(read) << c.xml << ": " << read.error().message;
        EXPECT_EQ(c.value(*read), c.expected) << c.xml;
        for (std::size_t k = 0; k < limited_value_kinds; ++k) {
            const auto kind = static_cast<LimitedValue>(k);
            EXPECT_EQ(read->repairs.of(kind).count, c.noted == kind ? 1u : 0u) << c.xml << " kind " << k;
        }
    }
}

// The notice names where each kind was first met: the cue (or the output), counted in list order,
// and the track of a track's value.
TEST(ValueLimits, EachKindKeepsItsCountAndFirstPlace) {
    const auto read = read_project_text(
        "<p><outputs><output id=\"a\" name=\"A\"/><output id=\"b\" name=\"B\" volume=\"2\"/></outputs><cues>"
        "<cue id=\"x\"/>"
        "<cue id=\"y\"><tracks><audio volume=\"NaN\"/><audio volume=\"9e9\" delay=\"100:00:00\"/></tracks></cue>"
        "<cue id=\"z\" starttime=\"30:00:00\"><tracks><audio volume=\"-1\"/></tracks></cue></cues></p>");
    ASSERT_TRUE(read) << read.error().message;
    const ReadRepairs& r = read->repairs;
    EXPECT_EQ(r.of(LimitedValue::TrackVolume), (RepairTally{3, 1, 0}));
    EXPECT_EQ(r.of(LimitedValue::Time), (RepairTally{1, 1, 1}));
    EXPECT_EQ(r.of(LimitedValue::TimeOfDay), (RepairTally{1, 2}));
    EXPECT_EQ(r.of(LimitedValue::OutputVolume), (RepairTally{1, 1}));
    EXPECT_EQ(r.of(LimitedValue::TrackEnd), RepairTally{});
}

// What was limited is what a save writes: no 309-digit volume goes back into the file.
TEST(ValueLimits, ASaveWritesTheLimitedValues) {
    const auto read = read_project_text(audio(R"(volume="1e308" delay="5000:00:00")"));
    ASSERT_TRUE(read) << read.error().message;
    const std::string text = project_to_xml(*read, std::nullopt);
    EXPECT_NE(text.find(R"(volume="31.622776601683793")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(delay="99:00:00")"), std::string::npos) << text;
    const auto again = read_project_text(text);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(again->repairs, ReadRepairs{}) << "a saved show reads without limits";
}

}  // namespace
}  // namespace tolvane::engine::project
