// What the desk says of a show it opens besides its cues: the values it limited, the ids it gave
// anew, go tracks in a circle and tracks on outputs the show does not list; one notice each, none
// for a sound show.
#include <gtest/gtest.h>

#include "engine/project/project_reader.hpp"
#include "engine/state/show_notices.hpp"

namespace state_test {
namespace {

using namespace tolvane::engine;
using namespace tolvane::engine::state;

// Callers give just the cue and output records; the rest of the show's text is added here. A text
// the reader refuses fails the test but still returns an empty project, so the caller goes on to
// its comparison instead of using a missing value. The default output has the id "o" that audio()
// names, so a plain track plays on a listed output.
project::Project read(const std::string& cues, const std::string& outputs = "<output id=\"o\" name=\"Main\"/>") {
    auto p = project::read_project_text("<p><outputs>" + outputs + "</outputs><cues>" + cues + "</cues></p>");
    EXPECT_TRUE(p) << p.error().message;
    return p ? std::move(*p) : project::Project{};
}

// The id serves as the name too, which is why notices say "cue 001 a": the number padded to three
// digits, then the name. `attributes` goes in right after the number's closing quote, so it must
// begin with a space.
std::string cue(const std::string& id, int number, const std::string& tracks, const std::string& attributes = "") {
    return "<cue id=\"" + id + "\" name=\"" + id + "\" number=\"" + std::to_string(number) + "\"" + attributes +
           "><tracks>" + tracks + "</tracks></cue>";
}
// `attributes` replaces the default instead of adding to it: a caller that sets a volume must
// repeat the output, and "" gives a track that names no output, which counts as one on an unlisted
// output.
std::string audio(const std::string& id, const std::string& attributes = "output=\"o\"") {
    return "<audio id=\"" + id + "\" name=\"" + id + "\" " + attributes + "/>";
}
// With no delay given, the target cue starts at the same moment; a chain of these that comes back
// to its start is a circle with no time passing.
std::string play(const std::string& target, const std::string& attributes = "") {
    return "<go mode=\"PlayCue\" target=\"" + target + "\" " + attributes + "/>";
}

// The notices are compared as a whole list, so an extra one, a missing one or a changed order
// fails just as a changed wording does.
TEST(ShowNotices, EachKindOfTroubleIsOneNotice) {
    struct Case {
        std::string cues;
        std::string outputs;
        std::vector<std::string> notices;
    };
    // The row on repeated ids puts a second output "o" after this one: the later record, Spare,
    // gets the new id and is named.
    const std::string main = "<output id=\"o\" name=\"Main\"/>";
    // The second row's counts: 1e308, NaN and -1 are the 3 track volumes, 500:00:00 is the time
    // over 99 hours and 25:61:61 the late autostart. In the row on repeated ids, t1 occurs three
    // times and the first keeps its id, so 2 tracks get new ones.
    const Case cases[] = {
        {cue("a", 1, audio("t1") + play("b")) + cue("b", 2, ""), main, {}},
        {cue("a", 1, audio("t1", "output=\"o\" volume=\"1e308\"")) +
             cue("b", 2, audio("t2", "output=\"o\" volume=\"NaN\" delay=\"500:00:00\"") + audio("t3", "output=\"o\" volume=\"-1\""),
                 " starttime=\"25:61:61\""),
         "<output id=\"o\" name=\"Main\" volume=\"NaN\"/>",
         {"Some values of this show were beyond what the desk plays and are limited: 3 track volumes (first: t1 in cue 001 a), "
          "1 output volume (output Main), 1 time longer than 99 hours (t2 in cue 002 b), 1 autostart time after 23:59 (cue 002 "
          "b). Saving the show keeps the limited values."}},
        // A volume above the stored true peak's ceiling (-18 dBTP: +17 dB), on the second track.
        {cue("a", 1, audio("t0") + "<audio id=\"t1\" name=\"Quiet\" output=\"o\" volume=\"31.6\"><sourceinfo truepeakdb=\"-18\"/></audio>"),
         main,
         {"Some values of this show were beyond what the desk plays and are limited: 1 track volume (Quiet in cue 001 a). "
          "Saving the show keeps the limited values."}},
        {cue("a", 1, "<audio id=\"t1\" name=\"Kick\"><sourceinfo frames=\"inf\"/></audio>") +
             cue("b", 2, "<audio id=\"t2\" name=\"Snare\"><sourceinfo bpm=\"\uFF11\uFF12\"/></audio>"),
         main,
         {"The stored analysis of 2 audio tracks did not read (first: Kick in cue 001 a): their files are analyzed again.",
          "2 tracks play on an output this show does not list, and stay silent (first: Kick in cue 001 a). Choose their "
          "output in the Edit Cue window."}},
        {cue("a", 1, audio("t1")) + cue("a", 2, audio("t1") + audio("t1")), main + "<output id=\"o\" name=\"Spare\"/>",
         {"Some records of this show had an id that another one has, and have a new one: 1 cue (cue 002 a), 2 tracks (first: "
          "cue 002 a), 1 output (output Spare). Go tracks, tracks and backups that named a repeated id name the first "
          "record that has it."}},
        {cue("a", 1, play("b")) + cue("b", 2, play("a")) + cue("c", 3, play("c")), main,
         {"Go tracks of this show play in a circle with no time passing: 001 a \u2192 002 b \u2192 001 a; 003 c "
          "\u2192 003 c. A cue of such a circle is not started again at the moment it started."}},
        // A circle along which a cue plays for a while vamps, as asked.
        {cue("a", 1, play("a", "delay=\"00:00:02\" startoverride=\"00:00:01\"")), main, {}},
        {cue("a", 1, audio("t1", "output=\"gone\"")) + cue("b", 2, audio("t2", "") + audio("t3")), main,
         {"2 tracks play on an output this show does not list, and stay silent (first: t1 in cue 001 a). Choose their "
          "output in the Edit Cue window."}},
        {cue("a", 1, "<click id=\"k\" name=\"Click\" volume=\"1\" bpm=\"120\" length=\"00:00:01\"/>"), main,
         {"1 track plays on an output this show does not list, and stays silent (Click in cue 001 a). Choose its output "
          "in the Edit Cue window."}},
    };
    for (const Case& c : cases) EXPECT_EQ(opened_show_notices(read(c.cues, c.outputs)), c.notices) << c.cues;
}

TEST(ShowNotices, ALongOrManyCirclesAreNamedInPart) {
    std::string cues;
    // Ten cues form one ring, as (i + 1) % 10 sends c9 back to c0. The notice names seven of them,
    // an ellipsis and the start again.
    for (int i = 0; i < 10; ++i) cues += cue("c" + std::to_string(i), i + 1, play("c" + std::to_string((i + 1) % 10)));
    // Four cues that each play themselves make five circles with the ring; three are spelled out
    // and the rest become "2 more".
    for (int i = 10; i < 14; ++i) cues += cue("c" + std::to_string(i), i + 1, play("c" + std::to_string(i)));
    const auto notice = go_circles_notice(read(cues).cues);
    ASSERT_TRUE(notice);
    EXPECT_EQ(*notice,
              "Go tracks of this show play in a circle with no time passing: 001 c0 \u2192 002 c1 \u2192 003 c2 \u2192 004 c3 \u2192 005 c4 "
              "\u2192 006 c5 \u2192 007 c6 \u2192 \u2026 \u2192 001 c0; 011 c10 \u2192 011 c10; 012 c11 \u2192 012 c11; "
              "and 2 more. A cue of such a circle is not started again at the moment it started.");
}

}  // namespace
}  // namespace state_test
