/*
 * Copies chosen cues of a source project, built in memory, into the open project of a state
 * harness, and looks at what becomes of everything the copies refer to: outputs, devices, timecode
 * sources, go targets, click tracks and audio paths. Small builders make tracks with known ids.
 * The Import fixture holds the source and the receiving end of the event channel, and its run
 * method does the import. Notices and outputs stay between runs of one test, so later checks count
 * on the earlier ones.
 */
#include <gtest/gtest.h>

#include "engine/project/ops/cue_import.hpp"
#include "state/state_harness.hpp"

namespace project_ops_test {
namespace {

using namespace tolvane::engine;
using project_ops::CueImport;
using state_test::Harness;
using state_test::make_cue;

// Sets a relative path and a tag on each track, so that a test can see the import clear both.
Track audio_on(std::string id, std::string output, std::string path = "/a.wav") {
    Track t;
    t.id = std::move(id);
    AudioTrack a;
    a.output = std::move(output);
    a.path = std::move(path);
    a.relpath = "rel/a.wav";
    t.kind = std::move(a);
    t.tags = {TrackTag{"tag1", true}};
    return t;
}
Track click_on(std::string id, std::string output) {
    Track t;
    t.id = std::move(id);
    // The name "old" shows whether the import writes the name of the output the copy really plays
    // on.
    t.kind = ClickTrack{output, "old"};
    return t;
}
Track control_on(std::string id, std::string device) {
    Track t;
    t.id = std::move(id);
    t.kind = ControlTrack{std::move(device), {}};
    return t;
}
// The mode is left at its default. The circle test sets PlayCue itself.
Track go_to(std::string id, std::string target) {
    Track t;
    t.id = std::move(id);
    GoTrack g;
    g.target = std::move(target);
    t.kind = g;
    return t;
}
Output output(std::string id, std::string name) {
    Output o = new_output(std::move(name));
    o.id = std::move(id);
    return o;
}

struct Import : ::testing::Test {
    Harness h;
    runtime::mpsc::Receiver<MainWindowEvent> events;
    // Filled by each test before run, which hands it over together with the path of its project
    // file.
    project::Project source;
    Import() {
        auto [tx, rx] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
        events = std::move(rx);
        (*h).field(&state::GlobalStore::remote, state::StoreField::remote).update([&](state::RemoteServerState& r) {
            r.events = tx;
        });
    }
    const project::Project& open() { return (*h).peek().project; }
    // Returns the texts of the notifications since the start of the test, not only those of the
    // last run.
    std::vector<std::string> notices() {
        std::vector<std::string> texts;
        for (const auto& n : (*h).peek().notifications) texts.push_back(n.text);
        return texts;
    }
    // The folder of this path, /shows/other, is what relative audio paths of the source are
    // resolved against.
    void run(CueImport choice) { project_ops::import_cues_from_project(*h, source, "/shows/other/show.tvproject", std::move(choice)); }
};

TEST_F(Import, OutputsMappedCopiedOrMadeUp) {
    source.outputs = {output("s-main", "Main"), output("s-mon", "Monitors")};
    Cue cue = make_cue("c1");
    // s-gone is not among the outputs of the source, so there is nothing to copy for t3. t1 and t4
    // share s-main and must end on one copy.
    cue.tracks = {audio_on("t1", "s-main"), click_on("t2", "s-mon"), audio_on("t3", "s-gone"), audio_on("t4", "s-main")};
    source.cues = {cue};

    // Into a project without outputs: the first created output becomes the default.
    run(CueImport{{0}, {}, {}});
    ASSERT_EQ(open().outputs.size(), 3u);
    EXPECT_EQ(open().outputs[0].name, "Main");
    EXPECT_EQ(open().settings.defaultoutput, open().outputs[0].id);
    EXPECT_EQ(open().outputs[1].name, "Monitors");
    EXPECT_EQ(open().outputs[2].name, "Imported Output");
    const auto& tracks = open().cues[0].tracks;
    EXPECT_EQ(tracks[0].audio()->output, open().outputs[0].id);
    EXPECT_EQ(tracks[0].audio()->outputname, "Main");
    EXPECT_EQ(tracks[1].click()->output, open().outputs[1].id);
    EXPECT_EQ(tracks[1].click()->outputname, "Monitors");
    EXPECT_EQ(tracks[3].audio()->output, open().outputs[0].id);
    EXPECT_EQ(notices(), std::vector<std::string>{"Imported tracks play on an output their show does not list: they "
                                                  "play on the new output \"Imported Output\" now, which has no "
                                                  "driver or device yet. Choose them in Settings, Outputs."});

    // Again: the names are taken now.
    run(CueImport{{0}, {}, {}});
    // Outputs are not matched by name. Each run without a mapping makes three more, at 3 to 5 and
    // then 6 to 8, and the number behind the name goes up: Main, Main 2, Main 3.
    EXPECT_EQ(open().outputs[3].name, "Main 2");
    EXPECT_EQ(open().outputs[5].name, "Imported Output 2");
    run(CueImport{{0}, {}, {}});
    EXPECT_EQ(open().outputs[6].name, "Main 3");
    EXPECT_EQ(open().settings.defaultoutput, open().outputs[0].id);

    // Mapped onto an existing output: nothing is created.
    std::string target = open().outputs[1].id;
    std::size_t before = open().outputs.size();
    // A mapping also serves s-gone, which the source does not list, so no output has to be made up
    // for it.
    run(CueImport{{0}, {{"s-main", target}, {"s-mon", target}, {"s-gone", target}}, {}});
    EXPECT_EQ(open().outputs.size(), before);
    EXPECT_EQ(open().cues.back().tracks[0].audio()->output, target);
    EXPECT_EQ(open().cues.back().tracks[0].audio()->outputname, "Monitors");
}

TEST_F(Import, DevicesMappedCopiedOrMadeUp) {
    MidiDevice net{"s-net", "Net", MidiDeviceKind::Network};
    net.port = 5004;
    MidiDevice high{"s-high", "High", MidiDeviceKind::Network};
    high.port = 65533;
    source.mididevices = {net, high};
    source.control_devices = {ControlDevice{"s-desk", "Desk", DeviceGrandMA3{"10.0.0.1", "8000"}}};
    Cue cue = make_cue("c1");
    // One track for each way: s-net, s-desk and s-high are copied, s-none is in no list and gets a
    // made-up device, and s-mapped is known only to the mapping.
    cue.tracks = {control_on("t1", "s-net"), control_on("t2", "s-desk"), control_on("t3", "s-none"),
                  control_on("t4", "s-mapped"), control_on("t5", "s-high")};
    source.cues = {cue};
    (*h).project().update([](project::Project& p) {
        MidiDevice a{"o1", "Net", MidiDeviceKind::Network};
        a.port = 5004;
        MidiDevice b{"o2", "Other", MidiDeviceKind::Network};
        b.port = 5006;
        MidiDevice c{"o3", "Top", MidiDeviceKind::Network};
        c.port = 65533;
        p.mididevices = {a, b, c};
        p.control_devices = {ControlDevice{"o-desk", "Desk"}};
    });
    run(CueImport{{0}, {}, {{"s-mapped", "o-desk"}}});
    const auto& midi = open().mididevices;
    ASSERT_EQ(midi.size(), 5u);
    EXPECT_EQ(midi[3].name, "Net 2");
    // The port goes up by two until it is free: 5004, 5006, 5008.
    EXPECT_EQ(midi[3].port, 5008);    // 5004 and 5006 are taken by listening devices
    EXPECT_EQ(midi[4].port, 65533);   // above 65532 it stops without a change
    const auto& controls = open().control_devices;
    // The open project's Desk, the copied Desk and the made-up device. The mapped one adds none.
    ASSERT_EQ(controls.size(), 3u);
    EXPECT_EQ(controls[1].name, "Desk");  // its own name, even though taken
    EXPECT_EQ(std::get<DeviceGrandMA3>(controls[1].kind).ip, "10.0.0.1");
    EXPECT_EQ(controls[2].name, "Imported Device");
    const auto& tracks = open().cues[0].tracks;
    EXPECT_EQ(tracks[0].control()->device, midi[3].id);
    EXPECT_EQ(tracks[1].control()->device, controls[1].id);
    EXPECT_EQ(tracks[2].control()->device, controls[2].id);
    EXPECT_EQ(tracks[3].control()->device, "o-desk");
    EXPECT_EQ(tracks[4].control()->device, midi[4].id);
}

TEST_F(Import, CuesRenumberedRepointedAndTrackChangesInOrder) {
    Cue first = make_cue("c1");
    first.number = 40;
    first.finished = true;
    // tc-here is also a timecode source of the open project, so the copy keeps it. tc-missing is
    // not, and the copy's reference is emptied.
    first.tcrunsource = "tc-here";
    first.tctriggersource = "tc-missing";
    Track sync = audio_on("a1", "", "Audio/x.wav");
    // The audio track follows the click track by its id. The copies get new ids, so this reference
    // has to move with them.
    sync.audio()->syncclick = "k1";
    Track click = click_on("k1", "");
    // g1 points to a cue that comes later in the list, so the new id of c3 has to be known by the
    // time this target is rewritten.
    first.tracks = {sync, click, go_to("g1", "c3"), go_to("g2", "c2")};
    Cue second = make_cue("c2");
    second.tracks = {audio_on("a2", "", "/abs/y.wav")};
    Cue third = make_cue("c3");
    // A path with a drive letter counts as absolute on other systems too and is not joined to the
    // source's folder.
    third.tracks = {audio_on("a3", "", "C:\\Show\\z.wav"), audio_on("a4", "", "")};
    source.cues = {first, second, third};

    h.set_cues({make_cue("existing"), make_cue("other")});
    (*h).project().update([](project::Project& p) {
        p.next_cue_number = 2;
        p.timecodes = {TimecodeSource{"tc-here", "TC"}};
    });
    (*h).multi_selection().write({0, 1});
    // Indexes 0 and 2 remain, and the copies go to the end in the order of the source: c1, then
    // c3.
    run(CueImport{{2, 0, 7, 2}, {}, {}});  // any order; out of range and repeats ignored

    const auto& cues = open().cues;
    ASSERT_EQ(cues.size(), 4u);
    const Cue& a = cues[2];
    const Cue& c = cues[3];
    EXPECT_EQ(a.name, "c1");
    EXPECT_EQ(c.name, "c3");
    // next_cue_number stood at 2, so the copies get 3 and 4. The source's own number 40 is not
    // kept.
    EXPECT_EQ(a.number, 3u);
    EXPECT_EQ(c.number, 4u);
    EXPECT_FALSE(a.finished);
    EXPECT_NE(a.id, "c1");
    EXPECT_EQ(a.tcrunsource, "tc-here");
    EXPECT_EQ(a.tctriggersource, "");
    EXPECT_TRUE((*h).multi_selection().peek().empty());

    const auto& tracks = a.tracks;
    EXPECT_NE(tracks[1].id, "k1");
    EXPECT_EQ(tracks[0].audio()->syncclick, tracks[1].id);
    EXPECT_EQ(tracks[2].go()->target, c.id);
    EXPECT_EQ(tracks[3].go()->target, "");  // c2 was not chosen
    EXPECT_EQ(notices(), std::vector<std::string>{"1 go track of the imported cues lost its target, which was not "
                                                  "imported (cue 003 c1). Choose it again in the Edit Cue window."});
    // The tag belongs to the source project. The copy drops it, and no tag is added to the open
    // one.
    EXPECT_TRUE(tracks[0].tags.empty());
    EXPECT_EQ(tracks[0].audio()->path, "/shows/other/Audio/x.wav");
    EXPECT_EQ(tracks[0].audio()->relpath, "");
    EXPECT_EQ(c.tracks[0].audio()->path, "C:\\Show\\z.wav");
    EXPECT_EQ(c.tracks[1].audio()->path, "");  // no file stays no file, not the source folder
    EXPECT_TRUE(open().tags.empty());

    std::vector<std::pair<std::string, std::string>> changes;
    while (auto e = events.try_recv()) {
        const auto& change = std::get<TrackChangeEvent>(*e);
        changes.emplace_back(change.track_id, change.audio_path);
    }
    ASSERT_EQ(changes.size(), 3u);
    // The requests come in the order of the imported cues and carry the new track id and the
    // resolved path, not those of the source.
    EXPECT_EQ(changes[0], std::make_pair(tracks[0].id, std::string("/shows/other/Audio/x.wav")));
    EXPECT_EQ(changes[1], std::make_pair(c.tracks[0].id, std::string("C:\\Show\\z.wav")));
}

// Go tracks that play one another among the imported cues play in a circle in the open show too:
// said once, with the copies' numbers.
TEST_F(Import, ACircleOfGoTracksAmongTheImportedCuesIsNamed) {
    Cue a = make_cue("a"), b = make_cue("b"), c = make_cue("c");
    a.tracks = {go_to("g1", "b")};
    b.tracks = {go_to("g2", "a")};
    c.tracks = {go_to("g3", "a")};
    for (Cue* cue : {&a, &b, &c}) cue->tracks[0].go()->mode = GoAction::PlayCue;
    source.cues = {a, b, c};
    // Only a and b are chosen. The open project is empty, so they become 001 and 002, the numbers
    // the notice shows.
    run(CueImport{{0, 1}, {}, {}});
    EXPECT_EQ(notices(), std::vector<std::string>{"Go tracks of the imported cues play in a circle with no time passing: "
                                                  "001 a \u2192 002 b \u2192 001 a. A cue of such a circle is not "
                                                  "started again at the moment it started."});
    // Targets are looked up among the cues of the same run. The copy of a from the run before does
    // not count, so c loses its target.
    run(CueImport{{2}, {}, {}});
    EXPECT_EQ(notices().size(), 2u) << "c's target was not imported: no circle, a lost target";
}

TEST(ImportRefs, FirstMetOrder) {
    Cue a = make_cue("a");
    // The second o2 and the empty output add nothing to the list, which leaves o2 and o1 for this
    // cue.
    a.tracks = {audio_on("1", "o2"), click_on("2", "o1"), audio_on("3", "o2"), audio_on("4", ""), control_on("5", "d1")};
    Cue b = make_cue("b");
    b.tracks = {audio_on("6", "o3"), control_on("7", "d2"), control_on("8", "d1")};
    std::vector<Cue> cues{a, b};
    // Index 9 lies past the two cues and is passed over.
    EXPECT_EQ(project_ops::output_refs_of_cues(cues, {0, 1, 9}), (std::vector<std::string>{"o2", "o1", "o3"}));
    // Here the order of the indexes counts, unlike in the import: b comes first with d2 and d1,
    // and a's d1 is already in the list.
    EXPECT_EQ(project_ops::control_device_refs_of_cues(cues, {1, 0}), (std::vector<std::string>{"d2", "d1"}));
}

}  // namespace
}  // namespace project_ops_test
