// Reading whole project files: one fixture per class of error with its exact message, the
// defaults and run rules of the records, the conversions of stored records and the repairs
// after the read.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/project/project_reader.hpp"
#include "log_capture.hpp"
#include "support/read_file.hpp"

namespace tolvane::engine::project {
namespace {

const std::filesystem::path data_dir = std::filesystem::path(TOLVANE_TEST_DATA) / "project";

using test_support::read_file;

// A failed read is recorded as a failure that does not stop the test, and an empty project comes
// back. Tests that index into a list therefore assert its size first. The error is streamed only
// when the check fails, so it is not asked of a project that was read.
Project read_ok(std::string_view text) {
    auto p = read_project_text(text);
    EXPECT_TRUE(p) << p.error().message;
    return p ? std::move(*p) : Project{};
}

// "(read)" stands for a text that was accepted. A test expecting an error then fails with a clear
// difference instead of asking a good result for its error, and a test that only needs a refusal
// can compare against it.
std::string read_error(std::string_view text) {
    auto p = read_project_text(text);
    return p ? std::string("(read)") : p.error().message;
}

// The cue list of a project holding `cues`.
std::vector<Cue> cues_of(std::string_view cues) {
    // The list is taken from a temporary, so it is moved out and not copied. It keeps the capacity
    // the reader gave it, which the tests of exact capacity depend on.
    return read_ok("<project><cues>" + std::string(cues) + "</cues></project>").cues;
}

// The tracks of one cue holding `tracks`.
std::vector<Track> tracks_of(std::string_view tracks) {
    // This list is const, so the tracks are copied on return and their capacity is no longer the
    // reader's. Tests that look at capacity go through cues_of instead.
    const auto cues = cues_of("<cue><tracks>" + std::string(tracks) + "</tracks></cue>");
    return cues.empty() ? std::vector<Track>{} : cues[0].tracks;
}

// Each fixture carries its own expectation: the first line is an XML comment holding the message,
// and the whole file, that line included, is given to the reader. A new class of error needs only
// a new file in the folder.
TEST(ProjectReader, EachErrorFixtureGivesItsMessage) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(data_dir / "errors")) {
        const auto text = read_file(entry.path());
        const auto first_line = text.substr(0, text.find('\n'));
        const std::string_view prefix = "<!-- expect: ", suffix = " -->";
        // Without this check a fixture lacking the comment would have a meaningless piece of its
        // first line compared as the message. The match is exact, so a carriage return at the end
        // of the line fails here too.
        ASSERT_TRUE(first_line.starts_with(prefix) && first_line.ends_with(suffix)) << entry.path();
        // What remains between the 13 characters of the prefix and the 4 of the suffix: "<!--
        // expect: no root -->" has 24 characters, and 24 - 13 - 4 = 7 leaves "no root".
        const auto expected = first_line.substr(prefix.size(), first_line.size() - prefix.size() - suffix.size());
        const auto result = read_project_file(entry.path());
        ASSERT_FALSE(result) << entry.path();
        EXPECT_EQ(result.error().message, expected) << entry.path().filename();
        ++count;
    }
    // A loop over an empty folder would pass without checking anything; the lower bound turns
    // fixtures that did not arrive into a failure.
    EXPECT_GE(count, 20);
}

TEST(ProjectReader, FileErrors) {
    // A path that does not exist gives the system's own error text, while a folder, which does
    // exist, is refused by what it is.
    EXPECT_EQ(read_project_file(data_dir / "no such file.tvproject").error().message, "No such file or directory");
    EXPECT_EQ(read_project_file(data_dir).error().message, "not a project file: it is a folder");
}

// What is not a plain file is refused at once by what it is; a FIFO nobody writes to must not
// hold the read.
TEST(ProjectReader, WhatIsNotAFileIsRefusedWithoutWaiting) {
    // The process id keeps two runs of the tests at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("reader-not-a-file-" + std::to_string(::getpid()));
    // A failed assertion below returns before the cleanup at the end, so a folder may be left
    // over. mkfifo and create_symlink both fail on a name that exists, hence the clean start.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody
    // does here. A reader that opened first and asked afterwards would hang the test, not fail it.
    ASSERT_EQ(::mkfifo((folder / "pipe.tvproject").c_str(), 0600), 0);
    // A relative target is resolved from the link's own folder, so this link points at itself.
    std::filesystem::create_symlink("loop.tvproject", folder / "loop.tvproject");
    struct Case {
        std::filesystem::path path;
        const char* expected;
    };
    // The three cases fail differently if opened blindly: the pipe waits for a writer, the loop
    // cannot be resolved, and /dev/zero never comes to an end.
    const Case cases[] = {
        {folder / "pipe.tvproject", "not a project file: it is a named pipe"},
        {folder / "loop.tvproject", "not a project file: its links lead round in a loop"},
        {"/dev/zero", "not a project file: it is a device"},
    };
    for (const auto& c : cases) {
        const auto read = read_project_file(c.path);
        ASSERT_FALSE(read) << c.path;
        EXPECT_EQ(read.error().message, c.expected) << c.path;
    }
    std::filesystem::remove_all(folder);
}

TEST(ProjectReader, EveryTruncationIsRefusedCleanly) {
    const auto text = read_file(data_dir / "full.tvproject");
    // One past the last '>' of the text. A cut before this point loses at least the end of the
    // closing tag and has to be refused; a later cut drops only what follows, so its result is not
    // judged.
    const auto end_of_root = text.rfind('>') + 1;
    // Every cut in the first two kilobytes (the document's head and a whole cue start), then a
    // sample through the rest.
    for (std::size_t size = 0; size < text.size(); size += size < 2048 ? 1 : 7) {
        // The view ends at the cut, but the document goes on in memory behind it. A reader that
        // ran past the given length would find valid text there and accept the cut, which the
        // check below would catch.
        const auto result = read_project_text(std::string_view(text).substr(0, size));
        if (size < end_of_root) {
            EXPECT_FALSE(result) << size;
        }
    }
    // The uncut text has to read, or the refusals above would say nothing about the cuts.
    EXPECT_TRUE(read_project_text(text));
}

TEST(ProjectReader, RootOnlyAndVersion) {
    // The root may have any name. The version is kept as text, so a number above the 32-bit limit
    // of 4294967295 does no harm, and the <cues> inside <other> is not the project's cue list
    // because it is not a child of the root.
    const auto p = read_ok("<anything version=\"9999999999\" versiondisplay=\"3000.1\" extra=\"x\">text<other><cues/></other></anything>");
    EXPECT_EQ(p.version, "9999999999");  // returned as read, never refused
    EXPECT_EQ(p.versiondisplay, "3000.1");
    EXPECT_TRUE(p.cues.empty() && p.outputs.empty() && p.tags.empty());
    EXPECT_EQ(p.settings, ProjectSettings{});
    // The prefixed element and the <versiondisplay> element are passed over, and the second
    // <settings> is the error. Columns count from 1 and point at the '<' of the element: 15 + 6 +
    // 17 + 11 = 49 characters stand before it.
    EXPECT_EQ(read_error("<p version=\"1\"><x:a/><versiondisplay/><settings/><settings/></p>"),
              "line 1, column 50, <p> element settings: duplicate field `settings`");
}

TEST(ProjectReader, SettingsName) {
    EXPECT_EQ(read_ok("<p><settings defaultoutput=\"o\"><name>Show</name></settings></p>").settings,
              (ProjectSettings{"Show", "o"}));
    EXPECT_EQ(read_error("<p><settings><name/><name/></settings></p>"),
              "line 1, column 21, <settings> element name: duplicate field `name`");
}

TEST(ProjectReader, CueDefaultsAndValueForms) {
    // The second cue gathers the forms a value may take: blanks around a number, any case for a
    // boolean, empty tc times. The rest must not reach a field: a name in another case, an unknown
    // attribute, a child element named like an attribute, and a cue nested in an unknown element.
    const auto cues = cues_of(
        "<cue/>"
        "<cue number=\" 12 \" loop=\"TRUE\" tcrunstart=\"\" tcpreroll=\"\" tctriggertime=\"\" name=\"a &amp; b\" "
        "Name=\"ignored\" x:text=\"prefixed\" xml:group=\"kept whole\" colour=\"red\">text<loop>True</loop>"
        "<junk><cue id=\"inner\"/><tracks><video/></tracks></junk></cue>");
    ASSERT_EQ(cues.size(), 2u);
    // A copy, because the generated id has to be cleared before the cue can be compared whole with
    // a default one.
    Cue empty = cues[0];
    EXPECT_FALSE(empty.id.empty());  // an empty id is replaced after the read
    empty.id.clear();
    EXPECT_EQ(empty, Cue{});
    EXPECT_EQ(cues[1].number, 12u);
    EXPECT_TRUE(cues[1].loop);
    EXPECT_EQ(cues[1].name, "a & b");
    // A prefix is dropped before the name is matched, so x:text fills text. The xml: prefix is the
    // exception: xml:group keeps its full name and matches no field.
    EXPECT_EQ(cues[1].text, "prefixed");
    EXPECT_EQ(cues[1].group, "");
    EXPECT_TRUE(cues[1].tracks.empty());
    // An empty start time is refused although the empty tc times above are accepted. For an
    // attribute the column is that of its name, here after the 14 characters of "<p><cues><cue ".
    EXPECT_EQ(read_error("<p><cues><cue starttime=\"\"/></cues></p>"),
              "line 1, column 15, <cue> attribute starttime: invalid duration format: ");
    // 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit number can hold; it is
    // refused and not wrapped to 0.
    EXPECT_EQ(read_error("<p><cues><cue number=\"4294967296\"/></cues></p>"),
              "line 1, column 15, <cue> attribute number: " R"(invalid type: string "4294967296", expected u32)");
}

TEST(ProjectReader, OnlyTheExactKeyNamesAField) {
    // A name one character away from a key (in a place the key index does not look at, too)
    // names no field: its value, which the field would refuse, is never read.
    for (const std::string_view key : {"loop", "locked", "number", "autostart", "trackcrossfade", "shuffleafterplay"}) {
        for (std::size_t at = 0; at < key.size(); ++at) {
            std::string name(key);
            // The replacement always differs from the letter it replaces, since a 'z' becomes 'y'.
            // For "loop" the names tried are "zoop", "lzop", "lozp" and "looz".
            name[at] = name[at] == 'z' ? 'y' : 'z';
            // One cue means the read went through: a refusal would come back from cues_of as an
            // empty list.
            EXPECT_EQ(cues_of("<cue " + name + "=\"x\"/>").size(), 1u) << name;
        }
        // The counterpart to the loop: under the exact key the value "x" is refused. Without this,
        // a field that took any value would make the checks above pass for the wrong reason.
        EXPECT_NE(read_error("<p><cues><cue " + std::string(key) + "=\"x\"/></cues></p>"), "(read)") << key;
    }
}

TEST(ProjectReader, SectionRuns) {
    // Blank text and comments keep a run together; another element before it is skipped.
    const auto p = read_ok(
        "<p><groups a=\"1\"><note><group id=\"x\"/></note>\n<group id=\"g1\"/><!-- c -->\n  <group id=\"g2\"/>text</groups>"
        "<cues><Cue id=\"skipped\"/></cues></p>");
    ASSERT_EQ(p.groups.size(), 2u);
    EXPECT_EQ(p.groups[1].id, "g2");
    EXPECT_TRUE(p.cues.empty());
    // Text that is not blank ends the run, and a <tag> after that counts as the field given a
    // second time. The column is that of the second tag, not of the text which separated them.
    EXPECT_EQ(read_error("<p><tags><tag id=\"a\"/>text<tag id=\"b\"/></tags></p>"),
              "line 1, column 27, <tags> element tag: duplicate field `tag`");
    // A missing field has no place of its own, so the message points at the element that lacks it.
    EXPECT_EQ(read_error("<p><tags><tag name=\"a\" active=\"true\"/></tags></p>"),
              "line 1, column 10, <tag>: missing field `@id`");
    EXPECT_EQ(read_error("<p><tags><tag id=\"a\" active=\"1\"/></tags></p>"),
              "line 1, column 22, <tag> attribute active: invalid boolean string: 1");
}

TEST(ProjectReader, OutputsAndBands) {
    // The first output gives just what is required, to show the defaults; the second states most
    // of its values, with blanks around numbers and a plus sign before the slope.
    const auto p = read_ok(
        "<p><outputs><output id=\"o\" name=\"N\" color=\"x\"/>"
        "<output id=\"o2\" name=\"M\" mix=\"Mono\" offset=\"-2\" volume=\" 0.5 \"><eq enabled=\"False\"><band/>"
        "<band type=\"LowCut\" freq=\" 440 \" slope=\"+24\" cut=\"LinkwitzRiley\" enabled=\"false\"/></eq></output></outputs></p>");
    ASSERT_EQ(p.outputs.size(), 2u);
    EXPECT_EQ(p.outputs[0].volume, 1.0);
    EXPECT_EQ(p.outputs[0].mix, OutputLayout::Stereo);
    EXPECT_EQ(p.outputs[0].eq, Equalizer{});
    EXPECT_EQ(p.outputs[1].offset, -2);
    EXPECT_EQ(p.outputs[1].volume, 0.5);
    EXPECT_FALSE(p.outputs[1].eq.enabled);
    ASSERT_EQ(p.outputs[1].eq.band.size(), 2u);
    // An empty <band/> still counts as a band, with all its values at their defaults, and keeps
    // its place before the next one.
    EXPECT_EQ(p.outputs[1].eq.band[0], Band{});
    // 0.0f and 1.0f are defaults, since the stored band has no attribute for them.
    EXPECT_EQ(p.outputs[1].eq.band[1], (Band{BandType::LowCut, 440.0f, 0.0f, 1.0f, false, CutKind::LinkwitzRiley, 24}));
    // An output lacking both required attributes reports the id, and one with an id reports the
    // name, so the order of these checks is part of the message.
    EXPECT_EQ(read_error("<p><outputs><output/></outputs></p>"), "line 1, column 13, <output>: missing field `@id`");
    EXPECT_EQ(read_error("<p><outputs><output id=\"o\"/></outputs></p>"),
              "line 1, column 13, <output>: missing field `@name`");
    // A fraction is refused for a whole number and not rounded or cut to 2.
    EXPECT_EQ(read_error("<p><outputs><output id=\"o\" name=\"n\" offset=\"2.5\"/></outputs></p>"),
              "line 1, column 37, <output> attribute offset: " R"(invalid type: string "2.5", expected i32)");
    EXPECT_EQ(read_error("<p><outputs><output id=\"o\" name=\"n\"><eq enabled=\"no\"/></output></outputs></p>"),
              "line 1, column 41, <eq> attribute enabled: invalid boolean string: no");
    // The slope is held in eight bits, so 256 is the first value too large for it.
    EXPECT_EQ(read_error("<p><outputs><output id=\"o\" name=\"n\"><eq><band slope=\"256\"/></eq></output></outputs></p>"),
              "line 1, column 47, <band> attribute slope: " R"(invalid type: string "256", expected u8)");
}

TEST(ProjectReader, TrackKindsAndDefaults) {
    // The blank text between the tracks does not end the run. Each track carries no more than its
    // kind requires, so what is checked below are the defaults.
    const auto tracks = tracks_of("\n  <go mode=\"PlayCue\"/>\n  <audio/>\n  <control/>\n  <click volume=\"0.5\" bpm=\"120\" length=\"00:00:10\"/>\n");
    ASSERT_EQ(tracks.size(), 4u);
    const auto& go = *tracks[0].go();
    EXPECT_EQ(go.mode, GoAction::PlayCue);
    EXPECT_EQ(go.fadecurve, FadeCurve::EqualPower);
    EXPECT_TRUE(tracks[0].autoname);  // empty name
    const auto& audio = *tracks[1].audio();
    EXPECT_EQ(tracks[1].trigger, Trigger::AfterPreviousWithDelay);
    EXPECT_EQ(audio.volume, 1.0);
    EXPECT_EQ(audio.syncbeats, 4u);
    EXPECT_EQ(audio.fadeincurve, FadeCurve::EqualPower);
    EXPECT_EQ(audio.fadeoutcurve, FadeCurve::EqualPower);
    EXPECT_FALSE(audio.sourceinfo);
    EXPECT_EQ(audio.eq, Equalizer{});
    // An audio track with an empty name is not named automatically, unlike the go track above.
    EXPECT_FALSE(tracks[1].autoname);
    EXPECT_EQ(tracks[2].control()->command, ControlCommand{});
    EXPECT_EQ(tracks[3].click()->preset, ClickSound::Beep);
    EXPECT_EQ(tracks[3].click()->beatsperbar, 0u);

    const std::string kinds = "one of `audio`, `control`, `go`, `click`";
    // The kind of a track is its element name, matched with its case. An unknown kind refuses the
    // read here, where an unknown element in other places is skipped.
    EXPECT_EQ(read_error("<p><cues><cue><tracks><Audio/></tracks></cue></cues></p>"),
              "line 1, column 23, <Audio>: unknown variant `Audio`, expected " + kinds);
    EXPECT_EQ(read_error("<p><cues><cue><tracks><go/></tracks></cue></cues></p>"),
              "line 1, column 23, <go>: missing field `@mode`");
    EXPECT_EQ(read_error("<p><cues><cue><tracks><click volume=\"1\" length=\"00:00:01\"/></tracks></cue></cues></p>"),
              "line 1, column 23, <click>: missing field `@bpm`");
    EXPECT_EQ(read_error("<p><cues><cue><tracks><click volume=\"1\" bpm=\"1\" beats=\"4\"/></tracks></cue></cues></p>"),
              "line 1, column 23, <click>: missing field `@length`");
    // An empty delay is refused like an empty start time of a cue; the tolerance for empty times
    // does not reach it.
    EXPECT_EQ(read_error("<p><cues><cue><tracks><control delay=\"\"/></tracks></cue></cues></p>"),
              "line 1, column 32, <control> attribute delay: invalid duration format: ");
    EXPECT_EQ(read_error("<p><cues><cue><tracks><control><tags/><tags/></control></tracks></cue></cues></p>"),
              "line 1, column 39, <control> element tags: duplicate field `tags`");
    EXPECT_EQ(read_error("<p><cues><cue><tracks><go mode=\"Wait\" autoname=\"yes\"/></tracks></cue></cues></p>"),
              "line 1, column 39, <go> attribute autoname: invalid boolean string: yes");
    EXPECT_EQ(read_error("<p><cues><cue><tracks><audio marker=\"-1\"/></tracks></cue></cues></p>"),
              "line 1, column 30, <audio> attribute marker: " R"(invalid type: string "-1", expected u32)");
    EXPECT_EQ(read_error("<p><cues><cue><tracks><audio><envelope/><envelope/></audio></tracks></cue></cues></p>"),
              "line 1, column 41, <audio> element envelope: duplicate field `envelope`");
    // An element between them ends the run, so the second <sourceinfo> is a duplicate. Directly
    // after one another the second is ignored, which the tests below rely on.
    EXPECT_EQ(read_error("<p><cues><cue><tracks><audio><sourceinfo/><eq/><sourceinfo/></audio></tracks></cue></cues></p>"),
              "line 1, column 48, <audio> element sourceinfo: duplicate field `sourceinfo`");
}

// Source information is the analysis of the track's file, which the desk can do again: a value of
// it that does not read drops that record alone (the file is analysed again) and is noted where it
// stood; the track's own values still refuse the show.
TEST(ProjectReader, AStoredAnalysisThatDoesNotReadIsDroppedAlone) {
    struct Case {
        std::string sourceinfo;
        bool kept;
    };
    // The first row reads whole. The next three have one value each that does not read, among them
    // digits that are not ASCII, and the last has three such values in a single record.
    const Case cases[] = {
        {R"(loudness="-20.5" truepeakdb="-3" frames="48000" soundend="00:00:01" bpm="12")", true},
        {R"(loudness="-20.5" bpm="１２")", false},
        {R"(loudness="-20.5" frames="inf")", false},
        {R"(loudness="-20.5" soundend="9223372036854775808")", false},
        {R"(loudness="x" frames="inf" bpm="１２")", false},
    };
    for (const Case& c : cases) {
        // The leading cue and the go track put the audio track at index 1 of both lists. The
        // second <sourceinfo> belongs to the run of the first and is ignored, so its unreadable
        // bpm must neither drop the record nor be counted.
        const auto p = read_ok("<p><cues><cue/><cue><tracks><go mode=\"Wait\"/><audio name=\"Kick\"><sourceinfo " +
                               c.sourceinfo + "/><sourceinfo bpm=\"x\"/></audio></tracks></cue></cues></p>");
        ASSERT_EQ(p.cues.size(), 2u) << c.sourceinfo;
        const AudioTrack& audio = *p.cues[1].tracks[1].audio();
        EXPECT_EQ(audio.sourceinfo.has_value(), c.kept) << c.sourceinfo;
        if (c.kept) {
            EXPECT_EQ(audio.sourceinfo->frames, 48000u);
            EXPECT_EQ(audio.sourceinfo->bpm, 12.0);
            EXPECT_EQ(p.repairs.analyses, RepairTally{}) << c.sourceinfo;
        } else {
            // The tally is the same for the row with three unreadable values as for those with
            // one: what is counted is the dropped record, not its values.
            EXPECT_EQ(p.repairs.analyses, (RepairTally{1, 1, 1})) << c.sourceinfo;
        }
    }
    // The same digits in the track's own volume refuse the whole read, even with source
    // information that is in order.
    EXPECT_EQ(read_error(R"(<p><cues><cue><tracks><audio volume="１２"><sourceinfo/></audio></tracks></cue></cues></p>)"),
              "line 1, column 30, <audio> attribute volume: " R"(invalid type: string "１２", expected f64)");
    // An attribute given twice breaks the XML itself, so the tolerance for values does not apply.
    // The message points at the element and has the form of an XML error.
    EXPECT_EQ(read_error(R"(<p><cues><cue><tracks><audio><sourceinfo bpm="1" bpm="2"/></audio></tracks></cue></cues></p>)"),
              "XML error at line 1, column 30: attribute bpm appears twice in <sourceinfo>");
}

// A message quotes what did not read by its start only, cut at a whole character: a thousand
// digits make no notice of a thousand characters.
TEST(ProjectReader, AMessageQuotesALongValueByItsStart) {
    const std::string digits(1000, '7');
    // 40 bytes is the most a message quotes of a value.
    const std::string start(40, '7');
    std::string euros;
    for (int i = 0; i < 20; ++i) euros += "\u20AC";  // three bytes each: 40 bytes hold 13
    struct Case {
        std::string cue_attributes;
        std::string message;
    };
    // Where the value stands in quotes, the ellipsis comes after the closing quote, so it cannot
    // be taken for part of the value. Of a time with colons only the hours are quoted. The last
    // two rows mark the limit: 41 digits are cut, 40 are quoted whole and get no ellipsis.
    const Case cases[] = {
        {"number=\"" + digits + "\"", "attribute number: invalid type: string \"" + start + "\"\u2026, expected u32"},
        {"number=\"" + euros + "\"", "attribute number: invalid type: string \"" + euros.substr(0, 39) + "\"\u2026, expected u32"},
        {"loop=\"" + digits + "\"", "attribute loop: invalid boolean string: " + start + "\u2026"},
        {"trackcrossfade=\"" + digits + ":00:00\"", "attribute trackcrossfade: invalid hours: " + start + "\u2026"},
        {"trackcrossfade=\"" + digits + "\"", "attribute trackcrossfade: invalid duration format: " + start + "\u2026"},
        {"number=\"12345678901234567890123456789012345678901\"",
         "attribute number: invalid type: string \"1234567890123456789012345678901234567890\"\u2026, expected u32"},
        {"number=\"1234567890123456789012345678901234567890\"",
         "attribute number: invalid type: string \"1234567890123456789012345678901234567890\", expected u32"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read_error("<p><cues><cue " + c.cue_attributes + "/></cues></p>"), "line 1, column 15, <cue> " + c.message)
            << c.cue_attributes.substr(0, 60);
    const std::string variant = read_error("<p><cues><cue><tracks><audio fadeincurve=\"" + digits + "\"/></tracks></cue></cues></p>");
    // Only the start is compared, as the list of accepted names follows it.
    EXPECT_TRUE(variant.starts_with("line 1, column 30, <audio> attribute fadeincurve: unknown variant `" + start + "\u2026`, expected"))
        << variant;
    // The bound covers the whole message, so the thousand digits cannot have come in at another
    // place either.
    EXPECT_LT(variant.size(), 300u);
}

TEST(ProjectReader, TrackListsHoldExactlyTheirTracks) {
    // A track list takes the room of its tracks and no more: an empty element holds none, tags in
    // comments are not kept, a prefixed one is still read.
    const auto cues = cues_of(
        "<cue id=\"a\"><tracks/></cue>"
        "<cue id=\"b\"><tracks><!-- <audio/><go/> --><t:audio/><audio/><control/></tracks></cue>");
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_TRUE(cues[0].tracks.empty());
    EXPECT_EQ(cues[0].tracks.capacity(), 0u);
    ASSERT_EQ(cues[1].tracks.size(), 3u);
    EXPECT_EQ(cues[1].tracks.capacity(), 3u);
    EXPECT_TRUE(cues[1].tracks[0].audio() && cues[1].tracks[1].audio() && cues[1].tracks[2].control());
    // Cues after one another with more, fewer and as many tracks.
    std::string text;
    // The counts rise, fall, repeat and drop to zero, so room carried over from the cue before
    // would show, as with 2 tracks straight after 100.
    const std::size_t counts[] = {1, 5, 100, 2, 2, 0, 3, 1};
    for (std::size_t c = 0; c < std::size(counts); ++c) {
        text += "<cue><tracks>";
        for (std::size_t i = 0; i < counts[c]; ++i)
            text += "<go mode=\"Wait\" id=\"" + std::to_string(c) + "t" + std::to_string(i) + "\"/>";
        text += "</tracks></cue>";
    }
    const auto listed = cues_of(text);
    ASSERT_EQ(listed.size(), std::size(counts));
    for (std::size_t c = 0; c < listed.size(); ++c) {
        EXPECT_EQ(listed[c].tracks.size(), counts[c]) << c;
        EXPECT_EQ(listed[c].tracks.capacity(), counts[c]) << c;
        for (std::size_t i = 0; i < listed[c].tracks.size(); ++i)
            EXPECT_EQ(listed[c].tracks[i].id, std::to_string(c) + "t" + std::to_string(i));
    }
}

TEST(ProjectReader, ALongCueListKeepsItsOrder) {
    std::string text;
    for (std::size_t i = 0; i < 1000; ++i) text += "<cue id=\"c" + std::to_string(i) + "\" number=\"" + std::to_string(i + 1) + "\"/>";
    const auto cues = cues_of(text);
    ASSERT_EQ(cues.size(), 1000u);
    // Growing a list by doubling would usually end at 1024 here; 1000 means the room was set from
    // the number of cues.
    EXPECT_EQ(cues.capacity(), 1000u);
    for (std::size_t i = 0; i < cues.size(); ++i) {
        EXPECT_EQ(cues[i].id, "c" + std::to_string(i));
        EXPECT_EQ(cues[i].number, i + 1);
    }
}

TEST(ProjectReader, AReadThatFailsInAListLeavesNothingForTheNext) {
    // Each read starts its lists empty, whatever a read that failed half-way through them held.
    EXPECT_EQ(read_error("<p><cues><cue><tracks><audio/><go mode=\"Wait\"><tags><tag id=\"a\" requiresactive=\"true\"/>"
                         "<tag id=\"b\"/></tags></go></tracks></cue></cues></p>"),
              "line 1, column 88, <tag>: missing field `@requiresactive`");
    // The second point is what fails. The unknown band type further on is not reported, because
    // the read stops at the first error in document order.
    EXPECT_EQ(read_error("<p><cues><cue><tracks><audio><envelope><point position=\"1\" db=\"2\"/><point db=\"3\"/>"
                         "</envelope><eq><band type=\"Peak\"/><band type=\"Bad\"/></eq></audio></tracks></cue></cues></p>"),
              "line 1, column 68, <point>: missing field `@position`");
    // The read that succeeds has to come after the two failures. It uses the same kinds of lists
    // with other values, so an entry left behind by them would show as an extra element in the
    // comparisons below.
    const auto tracks = tracks_of(
        "<go mode=\"Wait\"><tags><tag id=\"c\" requiresactive=\"false\"/></tags></go>"
        "<audio><envelope><point position=\"4\" db=\"5\"/></envelope><eq><band type=\"Notch\"/></eq></audio>");
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].tags, (std::vector<TrackTag>{{"c", false}}));
    ASSERT_TRUE(tracks[1].audio());
    EXPECT_EQ(tracks[1].audio()->envelope, (std::vector<EnvelopePoint>{{4.0f, 5.0f}}));
    ASSERT_EQ(tracks[1].audio()->eq.band.size(), 1u);
    EXPECT_EQ(tracks[1].audio()->eq.band[0].type, BandType::Notch);
}

TEST(ProjectReader, TrackFieldsComeOnlyFromTheirForm) {
    // Each wrong form is tried once: tags as an attribute, trigger as an element, and a list of
    // tags inside an unknown element. None of them may fill the field, while the proper <tags>
    // after them does.
    const auto tracks = tracks_of(
        "<control cmd_duration=\"\" tags=\"x\" x=\"y\">words<trigger>AtMarker</trigger><junk><tags><tag id=\"a\" requiresactive=\"true\"/></tags></junk>"
        "<tags><tag id=\" t \" requiresactive=\"TRUE\" other=\"1\"/><tag id=\" t \" requiresactive=\"False\"/></tags></control>"
        "<audio checksum=\"0x1F\" syncoffset=\"-250\"/><audio checksum=\"+1f\"/>");
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0].trigger, Trigger::AfterPreviousWithDelay);
    // Tag ids keep their blanks, and the same id twice gives two entries.
    EXPECT_EQ(tracks[0].tags, (std::vector<TrackTag>{{" t ", true}, {" t ", false}}));
    // The checksum is hexadecimal without a 0x prefix. "0x1F" does not read and leaves 0 without
    // refusing the show, while "+1f" gives 1 * 16 + 15 = 31.
    EXPECT_EQ(tracks[1].audio()->checksum, 0u);
    EXPECT_EQ(tracks[1].audio()->syncoffset, -250);
    EXPECT_EQ(tracks[2].audio()->checksum, 31u);
    EXPECT_EQ(read_error("<p><cues><cue><tracks><go mode=\"Wait\"><tags><tag id=\"a\"/></tags></go></tracks></cue></cues></p>"),
              "line 1, column 45, <tag>: missing field `@requiresactive`");
    EXPECT_EQ(read_error("<p><cues><cue><tracks><go mode=\"Wait\"><tags><tag requiresactive=\"true\"/></tags></go></tracks></cue></cues></p>"),
              "line 1, column 45, <tag>: missing field `@id`");
    // Any other element between two tags ends the run, just as text does.
    EXPECT_EQ(read_error("<p><cues><cue><tracks><go mode=\"Wait\"><tags><tag id=\"a\" requiresactive=\"true\"/><x/><tag id=\"b\" requiresactive=\"true\"/></tags></go></tracks></cue></cues></p>"),
              "line 1, column 84, <tags> element tag: duplicate field `tag`");
}

TEST(ProjectReader, AudioConversions) {
    const auto tracks = tracks_of(
        "<audio id=\"a\" trigger=\"AtMarker\" syncmarker=\"3\" syncclick=\"k\" marker=\"4294967295\"/>"
        "<audio trigger=\"AtMarker\" syncmarker=\"3\"/>"
        "<audio><sourceinfo truepeak=\"0.5\" bpm=\"0\" key=\"\"/><sourceinfo codec=\"second\"/></audio>"
        "<audio><sourceinfo truepeak=\"0.5\" truepeakdb=\"-3\" bpm=\"-120\"/></audio>"
        "<audio><sourceinfo/></audio>"
        "<audio><envelope><point position=\"3\" db=\"0\"/><point position=\"1\" db=\"-1\"/></envelope>"
        "<markers><marker id=\"2\" position=\"00:00:01\"/><marker id=\"2\" position=\"00:00:00\"/></markers></audio>");
    ASSERT_EQ(tracks.size(), 6u);
    // A stored click to follow turns the marker trigger into the click trigger. The second track
    // has no such click and keeps AtMarker, although both store the same syncmarker.
    EXPECT_EQ(tracks[0].trigger, Trigger::SyncToClick);
    // 4294967295 has all 32 bits set, which read as a signed number is -1.
    EXPECT_EQ(tracks[0].marker, -1);
    EXPECT_EQ(tracks[1].trigger, Trigger::AtMarker);
    const auto& first = *tracks[2].audio()->sourceinfo;
    // A peak stored as a plain factor is converted to decibels: 20 * log10(0.5) is about -6.0206.
    EXPECT_NEAR(*first.truepeakdb, -6.0206, 1e-4);
    // A tempo of zero or below counts as unknown, as does an empty key; the empty codec stays an
    // empty string.
    EXPECT_FALSE(first.bpm);
    EXPECT_FALSE(first.key);
    // The second <sourceinfo> follows directly and is ignored, so its codec must not appear in the
    // first.
    EXPECT_EQ(first.codec, "");
    // Where both forms of the peak are stored, the decibel value wins over the factor, which would
    // have given about -6.02.
    EXPECT_EQ(*tracks[3].audio()->sourceinfo->truepeakdb, -3.0);
    EXPECT_FALSE(tracks[3].audio()->sourceinfo->bpm);
    EXPECT_FALSE(tracks[4].audio()->sourceinfo->truepeakdb);  // unknown, but the track has source information
    // Envelopes are put in order after the read; markers keep theirs.
    EXPECT_EQ(tracks[5].audio()->envelope, (std::vector<EnvelopePoint>{{1.0f, -1.0f}, {3.0f, 0.0f}}));
    // The marker at one second stays ahead of the one at zero, and the repeated marker id is left
    // as it is.
    EXPECT_EQ(tracks[5].audio()->markers[0].position.secs, 1u);
}

TEST(ProjectReader, ControlAndGoNames) {
    const auto tracks = tracks_of(
        "<control name=\"Control Track\"/><control name=\"Mine\"/><control name=\"Mine\" autoname=\"true\"/>"
        "<go mode=\"Wait\" name=\"Go Track\"/><go mode=\"Wait\" name=\"go track\"/>");
    ASSERT_EQ(tracks.size(), 5u);
    // The default name counts as automatic even though the file has no autoname. The comparison is
    // exact, so "go track" further down is a name of the user's own.
    EXPECT_TRUE(tracks[0].autoname);
    EXPECT_FALSE(tracks[1].autoname);
    EXPECT_EQ(tracks[1].name, "Mine");
    EXPECT_TRUE(tracks[2].autoname);
    EXPECT_NE(tracks[2].name, "Mine");  // rebuilt from the command
    EXPECT_TRUE(tracks[3].autoname);
    EXPECT_FALSE(tracks[4].autoname);
}

TEST(ProjectReader, Devices) {
    // The capture has to exist before the read, since the lines are written during it.
    testing::LogCapture log;
    const auto p = read_ok(
        "<p><mididevices><mididevice id=\"m\"/><mididevice id=\"n\" kind=\"network\" port=\"+5004\" host=\"h\"/>"
        "<mididevice id=\"o\" kind=\"Network\" port=\"65535\" host=\"   \" listen=\"TRUE\"/></mididevices>"
        "<timecodes><timecode id=\"t\" name=\"T\"/><timecode id=\"u\" name=\"U\" freewheel=\"\" fps=\"29.97DF\" kind=\"input\" "
        "channel=\" 3\" control=\"cue triggered\"/><timecode id=\"v\" name=\"V\" fps=\"29.97 DF\" kind=\"Input\" channel=\"+3\" "
        "control=\"Cue Triggered\"/></timecodes>"
        "<control_devices><control_device id=\"a\" name=\"A\" type=\"grandMA2\" ip=\"1\" pass=\"p\"/>"
        "<control_device id=\"b\" name=\"B\" type=\"ChamSysMQ\"/><control_device id=\"c\" name=\"C\" type=\"OSC\" port=\" \" preset=\"DiGiCo S-Series\"/>"
        "<control_device id=\"d\" name=\"D\" type=\"BehringerWing\" osc_transport=\"True\"/>"
        "<control_device id=\"e\" name=\"E\" type=\"GrandMA3\"/><control_device id=\"f\" name=\"F\"/></control_devices></p>");
    ASSERT_EQ(p.mididevices.size(), 3u);
    EXPECT_EQ(p.mididevices[0].port, 5008);
    EXPECT_EQ(p.mididevices[0].kind, MidiDeviceKind::Port);
    // "network" in lower case is not recognised and falls back to Port. No log line is expected
    // for it, unlike the unknown values of the timecode sources.
    EXPECT_EQ(p.mididevices[1].kind, MidiDeviceKind::Port);
    EXPECT_EQ(p.mididevices[1].port, 5004);
    EXPECT_EQ(p.mididevices[2].kind, MidiDeviceKind::Network);
    EXPECT_EQ(p.mididevices[2].port, 5008);
    // A host made of blanks is kept as stored and not trimmed to an empty one.
    EXPECT_EQ(p.mididevices[2].host, "   ");
    EXPECT_TRUE(p.mididevices[2].listen);

    ASSERT_EQ(p.timecodes.size(), 3u);
    // A missing freewheel gives one second, while a freewheel present but empty, as in the next
    // source, means zero.
    EXPECT_EQ(p.timecodes[0].freewheel, core::Duration::from_secs(1));
    EXPECT_EQ(p.timecodes[0].control, TimecodeControl::Remote);
    EXPECT_EQ(p.timecodes[0].kind, TimecodeKind::Output);
    EXPECT_TRUE(p.timecodes[1].freewheel.is_zero());
    // "29.97DF" lacks the blank of the known name, so it falls back to 25 frames and is logged.
    EXPECT_EQ(p.timecodes[1].fps, FrameRate::Fps25);
    // The channel is not trimmed: " 3" is unknown and gives 0, while "+3" below reads as 3.
    EXPECT_EQ(p.timecodes[1].channel, 0);
    EXPECT_EQ(p.timecodes[2].fps, FrameRate::Fps2997Df);
    EXPECT_EQ(p.timecodes[2].kind, TimecodeKind::Input);
    EXPECT_EQ(p.timecodes[2].channel, 3);
    EXPECT_EQ(p.timecodes[2].control, TimecodeControl::CueTriggered);

    ASSERT_EQ(p.control_devices.size(), 6u);
    EXPECT_EQ(p.control_devices[0].kind, ControlDeviceKind{DeviceNone{}});
    EXPECT_EQ(p.control_devices[1].kind, ControlDeviceKind(DeviceOSC{"", "8000", ConsoleModel::None, ""}));
    // A stored port is kept even when it is a blank; 8000 fills in only where the attribute is
    // missing, as in the device before.
    EXPECT_EQ(p.control_devices[2].kind, ControlDeviceKind(DeviceOSC{"", " ", ConsoleModel::DigicoS, ""}));
    EXPECT_EQ(p.control_devices[3].kind, ControlDeviceKind(DeviceBehringerWing{"", false}));
    EXPECT_EQ(p.control_devices[4].kind, ControlDeviceKind(DeviceGrandMA3{"", "8000"}));
    // A device without a type becomes None as well, but silently; the unknown type of device A is
    // logged.
    EXPECT_EQ(p.control_devices[5].kind, ControlDeviceKind{DeviceNone{}});

    // The list is compared whole and in order, so a new line for one of the silent fallbacks would
    // fail here as much as a missing one.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Tolvane::engine::timecode: timecode source: unknown value, using the default source=U attr=fps value=29.97DF",
                               "Tolvane::engine::timecode: timecode source: unknown value, using the default source=U attr=kind value=input",
                               "Tolvane::engine::timecode: timecode source: unknown value, using the default source=U attr=channel value= 3",
                               "Tolvane::engine::timecode: timecode source: unknown value, using the default source=U attr=control value=cue triggered",
                               "Tolvane::engine::playback: control device A: unknown type grandMA2, loaded as None (saving the project drops its settings)",
                           }));
    EXPECT_EQ(read_error("<p><mididevices><mididevice name=\"x\"/></mididevices></p>"),
              "line 1, column 17, <mididevice>: missing field `@id`");
    EXPECT_EQ(read_error("<p><timecodes><timecode/></timecodes></p>"),
              "line 1, column 15, <timecode>: missing field `@id`");
    EXPECT_EQ(read_error("<p><control_devices><control_device id=\"a\"/></control_devices></p>"),
              "line 1, column 21, <control_device>: missing field `@name`");
}

// An output names its audio device by the id text ("wasapi:<sink>"); earlier builds of ours
// stored the bare sink or JACK server name, which reads as the same device.
TEST(ProjectReader, OutputDevicesReadAsTheirIdText) {
    struct Case {
        const char* type;
        const char* stored;
        const char* read;
    };
    // The type is matched in any case and the prefix comes out in lower case. A colon inside a
    // name is no prefix, as the third row from the top of the bare names shows with its PCI
    // address. An empty device stays empty, and types other than these two leave the name alone.
    const Case cases[] = {
        {"WASAPI", "wasapi:{0.0.0.00000000}.{abc}", "wasapi:{0.0.0.00000000}.{abc}"},
        {"WASAPI", "barsout", "wasapi:barsout"},
        {"WASAPI", "WASAPI:barsout", "wasapi:barsout"},
        {"wasapi", "alsa_output.pci-0000:00:1f.3", "wasapi:alsa_output.pci-0000:00:1f.3"},
        {"ASIO", "asio:stage", "asio:stage"},
        {"ASIO", "stage", "asio:stage"},
        {"WASAPI", "", ""},
        {"", "barsout", "barsout"},
        {"Orrin Link", "peer", "peer"},
    };
    for (const Case& c : cases) {
        const auto p = read_ok(std::string("<p><outputs><output id=\"o\" name=\"a\" type=\"") + c.type + "\" device=\"" +
                               c.stored + "\"/></outputs></p>");
        // at() throws if the read failed and left no outputs, which fails the test where indexing
        // would read past the end.
        EXPECT_EQ(p.outputs.at(0).device, c.read) << c.type << " " << c.stored;
    }
}

TEST(ProjectReader, RepairsAfterTheRead) {
    testing::LogCapture log;
    // One project holds all the damage, because the repairs depend on each other: the ids of cues
    // and tracks are compared together, and a renamed click has to carry its followers along.
    const auto p = read_ok(R"(<p>
      <groups><group id="g" color="12"/></groups>
      <outputs><output id="o1" name="a" type="dir edovir" device="x"/><output id="o2" name="b" type="DIR Edovir 2" device="y"/></outputs>
      <cues>
        <cue id="A" number="7"><tracks>
          <click id="k" volume="inf" bpm="inf" length="00:00:01" pitch="nan" accentpitch="-inf"/>
          <click id="k" volume="-1" bpm="90" length="00:00:01"/>
          <audio id="x" syncclick="k" volume="-2"/>
          <audio id="A" volume="nan"><envelope><point position="3" db="0"/><point position="nan" db="0"/><point position="1" db="0"/><point position="0" db="1"/><point position="-0" db="2"/></envelope>
            <sourceinfo loudness="nan"/></audio>
        </tracks></cue>
        <cue id="A" number="3"/>
        <cue number="4294967295"/>
      </cues></p>)");
    EXPECT_EQ(p.groups[0].color, 4u);
    EXPECT_EQ(p.outputs[0].type, "Orrin Link");
    EXPECT_EQ(p.outputs[0].device, "");
    // The old type is matched in any case but as a whole. A name that only begins with it keeps
    // both its type and its device, while the migrated output loses its device.
    EXPECT_EQ(p.outputs[1].type, "DIR Edovir 2");
    EXPECT_TRUE(p.outputs_migrated);
    // The highest stored number is already the largest 32-bit value, so the next one stays there;
    // adding one would wrap to zero.
    EXPECT_EQ(p.next_cue_number, 4294967295u);

    const auto& tracks = p.cues[0].tracks;
    EXPECT_EQ(p.cues[0].id, "A");
    EXPECT_EQ(tracks[0].id, "k");
    // The new id is generated, so the test takes it from the result and checks what refers to it.
    const auto renamed_click = tracks[1].id;
    EXPECT_NE(renamed_click, "k");
    // Two clicks were stored as "k". The audio track follows the nearer one before it, which is
    // the one that got a new id; keeping "k" would have tied it to the first click.
    EXPECT_EQ(tracks[2].audio()->syncclick, renamed_click);  // follows the click's new id
    EXPECT_NE(tracks[3].id, "A");                            // cues and tracks share one set of ids
    EXPECT_NE(p.cues[1].id, "A");
    EXPECT_FALSE(p.cues[2].id.empty());

    // A value that is not finite is replaced by a default, whereas a finite negative volume, as in
    // the next click, is raised to 0.
    EXPECT_EQ(tracks[0].click()->volume, 0.5);
    EXPECT_EQ(tracks[0].click()->bpm, 120.0);
    EXPECT_EQ(tracks[0].click()->pitch, 0.0);
    EXPECT_EQ(tracks[0].click()->accentpitch, 0.0);
    EXPECT_EQ(tracks[1].click()->volume, 0.0);
    EXPECT_EQ(tracks[2].audio()->volume, 0.0);
    EXPECT_EQ(tracks[3].audio()->volume, 1.0);
    const auto& envelope = tracks[3].audio()->envelope;
    // Of the five stored points, the one whose position is not a number is dropped.
    ASSERT_EQ(envelope.size(), 4u);
    // Minus zero comes before zero although the two compare equal and were stored the other way
    // round. Sorting by "less than" alone could not tell them apart.
    EXPECT_TRUE(std::signbit(envelope[0].position));
    EXPECT_EQ(envelope[1].db, 1.0f);
    EXPECT_EQ(envelope[2].position, 1.0f);
    EXPECT_EQ(envelope[3].position, 3.0f);
    // A loudness that is not a number drops the whole source information, as a value that does not
    // read does.
    EXPECT_FALSE(tracks[3].audio()->sourceinfo);

    const auto lines = log.lines();
    // One line for each new id: the second click, the last audio track, the second cue and the cue
    // without an id. The repaired volumes, tempo and envelope add no lines to this log.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Tolvane::engine::project: project load: track id \"k\" is empty or repeated, now " + renamed_click);
    EXPECT_EQ(lines[3], "Tolvane::engine::project: project load: cue id \"\" is empty or repeated, now " + p.cues[2].id);
}

TEST(ProjectReader, NamedAfterTheFile) {
    const auto dir = std::filesystem::temp_directory_path() / "tolvane-project-reader-test";
    std::filesystem::create_directories(dir);
    const auto path = dir / "Show.tvproject";
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before it is read.
    std::ofstream(path) << "<project><settings><name>Stored</name></settings></project>";
    const auto p = read_project_file(path);
    ASSERT_TRUE(p);
    // The name stored in the file gives way to the file's own name, extension included, so a
    // renamed or copied show goes by its new name.
    EXPECT_EQ(p->settings.name, "Show.tvproject");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tolvane::engine::project
