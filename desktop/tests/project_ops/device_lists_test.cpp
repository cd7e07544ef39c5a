/*
 * Checks the edits to a project's output, MIDI, timecode and control device lists at two levels.
 * The DeviceLists tests call the list functions on a plain Project and read the result back
 * directly. The DeviceEdits tests go through the app store and its harness, where a tag name comes
 * from a text field and a deletion waits for the answer to an alert. For deletions the order
 * matters: spawn the task, settle until the question is up, respond, then settle again before
 * reading the project.
 */
#include <gtest/gtest.h>

#include "engine/project/device_lists.hpp"
#include "engine/project/ops/device_edits.hpp"
#include "state/state_harness.hpp"

namespace project_ops_test {
namespace {

using namespace tolvane::engine;
using project::Project;

Output named(std::string name) { return new_output(std::move(name)); }

TEST(DeviceLists, NewOutputFillsTheGapAndFirstBecomesDefault) {
    Project p;
    // The returned string is the new output's id, the same value that the default output setting
    // stores.
    std::string first = project::add_new_output(p);
    EXPECT_EQ(p.settings.defaultoutput, first);
    EXPECT_EQ(p.outputs[0].name, "New Output 1");
    EXPECT_EQ(p.outputs[0].mix, OutputLayout::Stereo);
    EXPECT_TRUE(p.outputs[0].eq.enabled);
    project::add_new_output(p);
    // A second output must not take over the default, so the setting still holds the first id.
    EXPECT_EQ(p.settings.defaultoutput, first);

    Project gap;
    // Numbers 1 and 3 are taken. The lower-case "new output 2" does not count as a match, so 2 is
    // the lowest free number.
    gap.outputs = {named("New Output 1"), named("New Output 3"), named("new output 2")};
    EXPECT_EQ(project::new_output_name(gap), "New Output 2");
    Project lower;
    lower.outputs = {named("new output 1")};
    EXPECT_EQ(project::new_output_name(lower), "New Output 1");
    std::string mono = project::add_output(lower, "Mono", true);
    EXPECT_EQ(mono, lower.outputs.back().id);
    EXPECT_EQ(lower.outputs.back().mix, OutputLayout::Mono);
    EXPECT_EQ(lower.settings.defaultoutput, "");  // the project had an output already
}

TEST(DeviceLists, NewDevicesCountTheirList) {
    Project p;
    project::add_midi_device(p);
    project::add_midi_device(p);
    project::add_midi_device(p);
    EXPECT_EQ(p.mididevices[2].name, "MIDI 3");
    EXPECT_EQ(p.mididevices[2].port, 5008);
    EXPECT_EQ(p.mididevices[2].kind, MidiDeviceKind::Port);
    // Two devices remain, "MIDI 2" and "MIDI 3". The next name is the list size plus one, so a
    // second "MIDI 3" appears; names are therefore not unique and cannot serve as keys.
    project::remove_midi_device(p, 0);
    project::add_midi_device(p);
    EXPECT_EQ(p.mididevices.back().name, "MIDI 3");  // counted, not searched

    project::add_timecode_source(p);
    EXPECT_EQ(p.timecodes[0].name, "Timecode 1");
    EXPECT_EQ(p.timecodes[0].control, TimecodeControl::Remote);
    EXPECT_EQ(p.timecodes[0].kind, TimecodeKind::Output);
    EXPECT_EQ(p.timecodes[0].fps, FrameRate::Fps25);
    project::add_control_device(p);
    project::add_control_device(p);
    // Control devices get no number in their name, so the two entries differ by id, not by name.
    EXPECT_EQ(p.control_devices[1].name, "New Control Device");
    EXPECT_TRUE(std::holds_alternative<DeviceNone>(p.control_devices[1].kind));
    EXPECT_NE(p.control_devices[0].id, p.control_devices[1].id);
}

TEST(DeviceLists, RemovalsClearTheirReferencesOnly) {
    Project p;
    p.mididevices = {MidiDevice{"m1", "MIDI 1"}, MidiDevice{"m2", "MIDI 2"}};
    TimecodeSource midi_host{"tc1", "T1"};
    // A timecode source's device text refers to a MIDI device only while its host is "MIDI". The
    // second source holds the same "m1" under another host to show that the removal looks at the
    // host first.
    midi_host.host = "MIDI";
    midi_host.device = "m1";
    midi_host.midi = "m1";
    TimecodeSource other_host{"tc2", "T2"};
    other_host.host = "Art-Net";
    other_host.device = "m1";
    p.timecodes = {midi_host, other_host};
    p.control_devices = {ControlDevice{"d1", "Desk"}};
    Cue cue;
    cue.tcrunsource = "tc1";
    cue.tctriggersource = "tc1";
    cue.tcrunstart = core::Duration::from_secs(3);
    Track control;
    control.kind = ControlTrack{"d1", {}};
    cue.tracks.push_back(control);
    p.cues.push_back(cue);

    // An index past the end is ignored: with two devices, index 5 changes nothing.
    project::remove_midi_device(p, 5);
    EXPECT_EQ(p.mididevices.size(), 2u);
    project::remove_midi_device(p, 0);
    EXPECT_EQ(p.mididevices[0].id, "m2");
    EXPECT_EQ(p.timecodes[0].device, "");
    EXPECT_EQ(p.timecodes[0].midi, "");
    EXPECT_EQ(p.timecodes[1].device, "m1");  // another host keeps the same text

    project::remove_control_device(p, 0);
    EXPECT_TRUE(p.control_devices.empty());
    // Unlike the other two removals, this one leaves the reference in place: the control track
    // still names "d1" after the device is gone.
    EXPECT_EQ(p.cues[0].tracks[0].control()->device, "d1");

    project::remove_timecode_source(p, 0);
    EXPECT_EQ(p.cues[0].tcrunsource, "");
    EXPECT_EQ(p.cues[0].tctriggersource, "");
    // Only the two source ids are cleared; the cue's start time survives the removal.
    EXPECT_EQ(p.cues[0].tcrunstart, core::Duration::from_secs(3));
}

TEST(DeviceLists, Moves) {
    std::vector<int> v{0, 1, 2, 3};
    // The second index is the position in the finished list. Taking 0 out leaves 1, 2, 3, and
    // inserting it at index 3 puts it last.
    project::move_entry(v, 0, 3);
    EXPECT_EQ(v, (std::vector<int>{1, 2, 3, 0}));
    project::move_entry(v, 3, 1);
    EXPECT_EQ(v, (std::vector<int>{1, 0, 2, 3}));
    project::move_entry(v, 0, 4);  // a to index equal to the length is ignored
    EXPECT_EQ(v, (std::vector<int>{1, 0, 2, 3}));
}

TEST(DeviceEdits, AddTagTrimsAndRefusesDuplicates) {
    state_test::Harness h;
    // The name ends in a no-break space as well as a plain one, so trimming has to know more than
    // ASCII blanks.
    reactive::Store<std::string> field_store{std::string("  Band\u00a0 ")};
    auto field = field_store.lens();
    project_ops::add_tag(*h, field);
    ASSERT_EQ((*h).project().peek().tags.size(), 1u);
    EXPECT_EQ((*h).project().peek().tags[0].name, "Band");
    EXPECT_FALSE((*h).project().peek().tags[0].active);
    EXPECT_EQ(field.peek(), "");

    // A duplicate adds no tag but still empties the field, just as a successful add does.
    field.write("Band");
    project_ops::add_tag(*h, field);
    EXPECT_EQ((*h).project().peek().tags.size(), 1u);
    EXPECT_EQ(field.peek(), "");

    field.write("   ");
    project_ops::add_tag(*h, field);
    EXPECT_EQ((*h).project().peek().tags.size(), 1u);
    EXPECT_EQ(field.peek(), "   ");  // a blank name stays in the field
}

TEST(DeviceEdits, DeletionQuestionRemovesAndKeepsTheSelectedRow) {
    state_test::Harness h;
    reactive::Store<state::AlertStore> alerts;
    auto alert = alerts.lens();
    (*h).project().update([](Project& p) {
        for (int i = 0; i < 3; ++i) project::add_midi_device(p);
    });
    std::vector<std::uint64_t> selections;
    std::uint64_t selected = 2;
    // Both callbacks capture the test's locals by reference: the first reports the selected row
    // when asked, the second records the row the deletion chooses. The locals must outlive the
    // spawned tasks that share this object.
    const auto rows = std::make_shared<const project_ops::PanelRows>(
        project_ops::PanelRows{[&] { return selected; }, [&](std::int32_t r) { selections.push_back(r); }});

    // Cancel: nothing removed.
    auto cancelled = h.executor.spawn(project_ops::confirm_delete_device(*h, alert, project_ops::DeviceList::Midi, 0,
                                                                             project_ops::DeleteForm::Button, rows));
    // The task has to run as far as its question before there is an alert to read or answer.
    h.settle();
    EXPECT_EQ(alert.peek().title, "Delete MIDI Device");
    EXPECT_EQ(alert.peek().message, "Are you sure you want to delete this MIDI device?");
    state::alert_respond(alert, state::AlertChoice::Cancel);
    h.settle();
    EXPECT_EQ((*h).project().peek().mididevices.size(), 3u);

    // Deleting above the selection keeps the same device selected.
    auto above = h.executor.spawn(project_ops::confirm_delete_device(*h, alert, project_ops::DeviceList::Midi, 0,
                                                                             project_ops::DeleteForm::Button, rows));
    h.settle();
    state::alert_respond(alert, state::AlertChoice::Confirm);
    h.settle();
    EXPECT_EQ((*h).project().peek().mididevices.size(), 2u);
    // One entry after two questions shows that the cancelled deletion did not touch the selection.
    ASSERT_EQ(selections.size(), 1u);
    // Row 2 was selected and row 0 went away, so the same device is now at row 1.
    EXPECT_EQ(selections[0], 1u);

    // Deleting the last row clamps the selection to the shortened list.
    selected = 1;
    auto last = h.executor.spawn(project_ops::confirm_delete_device(*h, alert, project_ops::DeviceList::Midi, 1,
                                                                             project_ops::DeleteForm::Button, rows));
    h.settle();
    state::alert_respond(alert, state::AlertChoice::Confirm);
    h.settle();
    ASSERT_EQ(selections.size(), 2u);
    // Row 1 was both selected and last of two. One device remains, so the selection falls back to
    // row 0.
    EXPECT_EQ(selections[1], 0u);
    EXPECT_TRUE(cancelled.is_finished() && above.is_finished() && last.is_finished());
}

}  // namespace
}  // namespace project_ops_test
