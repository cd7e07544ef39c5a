// The outputs panel's edits of the project: numbered runs of new outputs (also when the numbers
// run out), channel layouts and the batch form, moves, deletions by position, and the single
// output form's writes, which drop an event for an output that is gone.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <limits>

#include "engine/playback/dropout_counters.hpp"
#include "engine/playback/track_state.hpp"
#include "engine/project/ops/output_edits.hpp"
#include "project/log_capture.hpp"
#include "state/state_harness.hpp"

namespace project_ops_test {
namespace {

using namespace tolvane::engine;
using namespace tolvane::engine::project_ops;
using state::GlobalStore;
using state::HostKind;
using state::StoreField;

// The highest number a name can carry, and the far end of an open range in the position tests.
constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

// One string serves as id and name. The id is copied before the name takes the string by move; the
// other way round the id would be read from a moved-from string. The default device is the
// eight-channel one that SetUp lists.
Output output(std::string id, OutputLayout mix = OutputLayout::Stereo, std::string type = "WASAPI",
              std::string device = "wasapi:eight") {
    Output o;
    o.id = id;
    o.name = std::move(id);
    o.mix = mix;
    o.type = std::move(type);
    o.device = std::move(device);
    return o;
}

// Each test gets a fresh store with a known device list. The tests call the edit functions on that
// store and then read the project back through peek, mostly as one joined string, so that a wrong
// order or an extra output shows up in a single comparison.
struct Outputs : ::testing::Test {
    state_test::Harness h;
    AppStore& store() { return *h; }
    const std::vector<Output>& outputs() { return store().peek().project.outputs; }
    // The channel counts drive the layout tests: an output's first channel and its mix are checked
    // against them. The ids "wasapi:gone" and "wasapi:unplugged" are left out of this list, so the
    // tests can use them as devices that are not there.
    void SetUp() override {
        store()
            .field(&GlobalStore::output_devices, StoreField::output_devices)
            .write(
                {{HostKind::Wasapi, {{"wasapi:eight", "Eight", 8}, {"wasapi:one", "One", 1}, {"wasapi:two", "Two", 2}}},
                 {HostKind::Asio, {{"asio:four", "Four", 4}, {"asio:sixteen", "Sixteen", 16}}}});
    }
    // Replaces the list and the default together. Leaving out the second argument clears the
    // default, so no default from an earlier case carries over into the next one.
    void set(std::vector<Output> list, std::string default_output = {}) {
        store().project().update([&](project::Project& p) {
            p.outputs = std::move(list);
            p.settings.defaultoutput = std::move(default_output);
        });
    }
    void names(std::initializer_list<const char*> list) {
        std::vector<Output> made;
        for (const char* n : list) made.push_back(new_output(n));
        set(std::move(made));
    }
    // Takes a plain function pointer, so the getters have to be lambdas without captures. An empty
    // output list gives an empty string, which is what the deletion table expects after everything
    // is removed.
    std::string field(std::string (*get)(const Output&)) {
        std::vector<std::string> out;
        for (const Output& o : outputs()) out.push_back(get(o));
        return fmt::format("{}", fmt::join(out, " "));
    }
    std::string ids() {
        return field([](const Output& o) { return o.id; });
    }
    std::string offsets() {
        return field([](const Output& o) { return fmt::format("{}", o.offset); });
    }
    // Joined with a comma because the names contain spaces. The start index is the number of
    // outputs before the edit, so the result holds just the appended ones.
    std::string added_names(std::size_t from) {
        std::vector<std::string> out;
        for (std::size_t i = from; i < outputs().size(); ++i) out.push_back(outputs()[i].name);
        return fmt::format("{}", fmt::join(out, ", "));
    }
};

// The whole text has to be a number with at most one sign, otherwise the result is 0. A number
// that does not fit is 0 as well and is not clamped: 2147483647 is kept, 2147483648 gives 0. A
// caller cannot tell a typed 0 from bad text.
TEST(OutputEdits, ChannelTextIsASigned32BitDecimal) {
    const std::pair<const char*, std::int32_t> cases[] = {
        {"3", 3},
        {"+3", 3},
        {"-1", -1},
        {"", 0},
        {"-", 0},
        {"+", 0},
        {"3a", 0},
        {" 3", 0},
        {"2147483647", 2147483647},
        {"2147483648", 0},
        {"-2147483648", -2147483648},
        {"+-3", 0},
        {"1.5", 0},
        {"00012", 12},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(parse_channel_text(text), value) << '"' << text << '"';
}

// The prefix is passed in lower case and includes its space; the name is lowered before the
// comparison. What follows must be digits with at most one plus sign. In "Output  3" the second
// space is left over after the prefix, so the name has no number.
TEST(OutputEdits, NumberedNamesAfterTheMatchingPrefix) {
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"Output 3", 3},
        {"OUTPUT 12", 12},
        {"Output +7", 7},
        {"Output 007", 7},
        {"output 18446744073709551615", u64_max},
        {"Output 18446744073709551616", std::nullopt},  // does not fit: does not count
        {"Output", std::nullopt},
        {"Output ", std::nullopt},
        {"Output  3", std::nullopt},
        {"Output 3 ", std::nullopt},
        {"Output -3", std::nullopt},
        {"Output +", std::nullopt},
        {"Output 3a", std::nullopt},
        {"Output 1.5", std::nullopt},
        {"Outputs 2", std::nullopt},
    };
    for (const auto& [name, number] : cases) EXPECT_EQ(parse_numbered_name("output ", name), number) << name;
    // Lowering "STRASSE 4" gives "strasse 4", which does not start with "straße ". Full case
    // folding would turn ß into ss and make the two match.
    EXPECT_EQ(parse_numbered_name("straße ", "STRASSE 4"), std::nullopt) << "lower-casing, not case folding";
    EXPECT_EQ(parse_numbered_name("ärger ", "ÄRGER 4"), 4u) << "beyond ASCII";
}

// Each row adds a run to a project that already holds some names. With 3, 7 and 9 in use the run
// starts at 10, because "Output 10a" does not count as a number. Gaps below the highest number are
// not filled as long as there are numbers above it.
TEST_F(Outputs, AddedRunsTakeTheNumbersAfterTheHighestInUse) {
    struct Case {
        const char* what;
        std::vector<const char*> existing;
        // The name as typed, before trimming. Spaces at both ends go, the no-break space included,
        // and a name that is blank after that becomes "Output".
        const char* typed;
        std::int32_t count;
        const char* added;
    };
    // In the row for the top of the range the highest number in use is one below the 64-bit
    // maximum. The first new output takes the maximum, and the rest take free numbers from 1
    // upwards: 1 and 3 are in use, so 2, 4 and 5 follow.
    const Case cases[] = {
        {"empty project", {}, "Output", 3, "Output 1, Output 2, Output 3"},
        {"blank name", {"Main"}, "  \u00a0 ", 2, "Output 1, Output 2"},
        {"trimmed prefix", {"STAGE 4"}, "  Stage  ", 1, "Stage 5"},
        {"only counting names",
         {"Output 3", "output 7", "OUTPUT +9", "Output 10a", "Main"},
         "Output",
         3,
         "Output 10, Output 11, Output 12"},
        {"typed case kept", {"Output 2"}, "output", 1, "output 3"},
        {"gaps stay", {"Output 5"}, "Output", 2, "Output 6, Output 7"},
        {"the top of the range, then the free numbers",
         {"Output 18446744073709551614", "Output 1", "Output 3"},
         "Output",
         4,
         "Output 18446744073709551615, Output 2, Output 4, Output 5"},
        {"nothing left at the top", {"Output 18446744073709551615"}, "Output", 2, "Output 1, Output 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the list, so that each row starts without the outputs of the row before it.
        names({});
        std::vector<Output> made;
        for (const char* n : c.existing) made.push_back(new_output(n));
        set(std::move(made));
        const auto added = add_several_outputs(store(), {c.typed, c.count, true, "", "", 0});
        // The run is appended, so its first index is the old length of the list. The returned ids
        // are as many as the outputs asked for.
        EXPECT_EQ(added.first_index, c.existing.size());
        EXPECT_EQ(added.ids.size(), static_cast<std::size_t>(c.count));
        EXPECT_EQ(added_names(c.existing.size()), c.added);
    }
}

// The request names a driver and first channel 3 but no device. Without a device neither is taken
// over: the type stays empty and all eight offsets are 0. The project had no outputs before, so
// the first new one becomes the default.
TEST_F(Outputs, AddedRunWithoutDeviceIsMonoWithoutDriverAndTheFirstBecomesTheDefault) {
    const auto added = add_several_outputs(store(), {"Output", 8, true, "ASIO", "", 3});
    ASSERT_EQ(outputs().size(), 8u);
    EXPECT_EQ(added.first_index, 0u);
    EXPECT_EQ(store().peek().project.settings.defaultoutput, added.ids[0]);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(outputs()[i].id, added.ids[i]);
        EXPECT_EQ(outputs()[i].mix, OutputLayout::Mono);
        EXPECT_EQ(outputs()[i].type, "") << "no device: no driver either";
        EXPECT_EQ(outputs()[i].device, "");
        EXPECT_EQ(outputs()[i].offset, 0);
    }
}

TEST_F(Outputs, AddedRunOnADeviceIsLaidOutFromTheStart) {
    set({output("keep")}, "keep");
    // The run starts at channel 2 of an eight-channel device. Three stereo outputs take 2, 4 and
    // 6, and the last one ends exactly on the device's last channel. The leading 0 in the joined
    // offsets belongs to "keep".
    add_several_outputs(store(), {"Out", 3, false, "WASAPI", "wasapi:eight", 2});
    EXPECT_EQ(offsets(), "0 2 4 6");
    EXPECT_EQ(outputs()[3].type, "WASAPI");
    EXPECT_EQ(outputs()[3].device, "wasapi:eight");
    EXPECT_EQ(outputs()[3].mix, OutputLayout::Stereo);
    // The project already had a default, and adding outputs does not replace it.
    EXPECT_EQ(store().peek().project.settings.defaultoutput, "keep");
}

// Every start is the one before it plus that output's width: 0, then 0+2=2, 2+1=3, 3+1=4, 4+2=6.
// The last width does not show in the result, since nothing comes after it.
TEST(OutputEdits, SequentialStartsAddEachWidthAndClampAt32Bits) {
    const std::int32_t widths[] = {2, 1, 1, 2, 1};
    EXPECT_EQ(sequential_channel_starts(widths, 0), (std::vector<std::int32_t>{0, 2, 3, 4, 6}));
    EXPECT_TRUE(sequential_channel_starts({}, 5).empty());
    const std::int32_t one[] = {1};
    EXPECT_EQ(sequential_channel_starts(one, 5), (std::vector<std::int32_t>{5}));
    const std::int32_t wide[] = {2, 2, 2};
    const std::int32_t top = std::numeric_limits<std::int32_t>::max();
    // The second start reaches the 32-bit maximum exactly, and the third stays there instead of
    // overflowing.
    EXPECT_EQ(sequential_channel_starts(wide, top - 2), (std::vector<std::int32_t>{top - 2, top, top}))
        << "no wrap to negative channels";
}

// Starts are summed first, and each is then limited to 0 up to the device's channels minus the
// output's width. The fifth stereo output would start at 8 on an eight-channel device and is moved
// to 6, where it shares channels with the fourth.
TEST_F(Outputs, ChannelLayoutsFitEachOutputOnItsOwnDevice) {
    using M = OutputLayout;
    struct Case {
        const char* what;
        std::vector<Output> batch;
        std::int32_t first;
        bool sequential;
        const char* offsets;
    };
    // From -1 the sums are -1, 1 and 3, and just the first is raised to 0; raising it before
    // summing would give 0 2 4. An unlisted device has no channels, so its output goes to 0, yet
    // its width still counts: the next output starts at 3+2=5.
    const Case cases[] = {
        {"four stereo, sequential", {output("a"), output("b"), output("c"), output("d")}, 0, true, "0 2 4 6"},
        {"four stereo, same", {output("a"), output("b"), output("c"), output("d")}, 0, false, "0 0 0 0"},
        {"the fifth moved down",
         {output("a"), output("b"), output("c"), output("d"), output("e")},
         0,
         true,
         "0 2 4 6 6"},
        {"mixed widths",
         {output("a", M::Mono), output("b", M::Mono), output("c"), output("d", M::Mono)},
         0,
         true,
         "0 1 2 4"},
        {"from 4", {output("a"), output("b"), output("c")}, 4, true, "4 6 6"},
        {"same from 4", {output("a"), output("b"), output("c")}, 4, false, "4 4 4"},
        {"negative start", {output("a"), output("b"), output("c")}, -1, true, "0 1 3"},
        {"unlisted device", {output("a", M::Stereo, "WASAPI", "wasapi:gone"), output("b")}, 3, true, "0 5"},
        {"each its own device",
         {output("a", M::Stereo, "ASIO", "asio:four"), output("b", M::Stereo, "ASIO", "asio:sixteen")},
         3,
         true,
         "2 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set(c.batch);
        std::vector<std::uint64_t> positions;
        for (std::size_t i = 0; i < c.batch.size(); ++i) positions.push_back(i);
        positions.push_back(99);  // deleted meanwhile: skipped
        // The first channel goes in as text, as typed into the form, so the case's number is
        // formatted back into a string here.
        set_batch_first_channel(store(), positions, fmt::format("{}", c.first), c.sequential);
        EXPECT_EQ(offsets(), c.offsets);
    }
}

TEST_F(Outputs, BatchDriverAndDevice) {
    set({output("a", OutputLayout::Stereo, "ASIO", "asio:four"), output("b"),
         output("c", OutputLayout::Stereo, "ASIO", "asio:four")});
    // A channel other than 0 on the third output, so that the driver edit can be seen to leave it
    // alone.
    store().project().update([](project::Project& p) { p.outputs[2].offset = 2; });
    // Position 7 is past the end of the list. The batch edits pass over it and still write the
    // other three.
    const std::uint64_t all[] = {0, 1, 2, 7};
    set_batch_driver(store(), all, "ASIO");
    EXPECT_EQ(outputs()[1].type, "ASIO");
    EXPECT_EQ(outputs()[1].device, "");
    EXPECT_EQ(offsets(), "0 0 2") << "outputs already on the driver keep device and channel";
    EXPECT_EQ(outputs()[2].device, "asio:four");

    // Three stereo outputs in sequence fit on sixteen channels without any limiting, so they start
    // at 0, 2 and 4.
    set_batch_device(store(), "ASIO", all, "asio:sixteen", true);
    EXPECT_EQ(offsets(), "0 2 4");
    // All three outputs are on ASIO by now, while the device given here belongs to WASAPI.
    set_batch_device(store(), "WASAPI", all, "wasapi:one", false);
    for (const Output& o : outputs()) {
        EXPECT_EQ(o.mix, OutputLayout::Mono) << "a one-channel device makes every output Mono";
        EXPECT_EQ(o.device, "wasapi:one");
        EXPECT_EQ(o.offset, 0) << "the outputs' own driver does not list it";
    }
    set({output("a"), output("b")});
    const std::uint64_t two[] = {0, 1};
    // Two channels are enough to keep the outputs Stereo. The second would start at 2, but the
    // last start for a stereo output on this device is 2-2=0, so both end up on the same pair.
    set_batch_device(store(), "WASAPI", two, "wasapi:two", true);
    EXPECT_EQ(outputs()[0].mix, OutputLayout::Stereo);
    EXPECT_EQ(offsets(), "0 0");
}

// The target is the position in the list after the output has been taken out: moving A from 0 to 2
// leaves B C D and puts A behind C. Position 4 equals the length of the list and is refused; it
// does not mean "append".
TEST_F(Outputs, MovesNeedBothPositionsInTheList) {
    const std::tuple<std::uint64_t, std::uint64_t, const char*> cases[] = {
        {0, 2, "B C A D"}, {3, 0, "D A B C"}, {1, 4, "A B C D"}, {5, 0, "A B C D"}};
    for (const auto& [from, to, after] : cases) {
        set({output("A"), output("B"), output("C"), output("D")});
        reorder_output(store(), from, to);
        EXPECT_EQ(ids(), after) << from << " -> " << to;
    }
}

TEST_F(Outputs, IdsAndPositions) {
    set({output("A"), output("B"), output("C"), output("D")});
    const std::string selection[] = {"A", "C", "gone", "B", "C"};
    // Positions come back in the order of the ids asked for. An id that is gone is dropped, so the
    // result can be shorter than the request, and a repeated id gives its position again.
    EXPECT_EQ(read_output_selection(store(), selection), (std::vector<std::uint64_t>{0, 2, 1, 2}));
    // A long selection takes the table path; the same answers.
    std::vector<std::string> many(20, "D");
    many.push_back("none");
    many.push_back("A");
    const auto positions = read_output_selection(store(), many);
    // Of the 22 ids, 20 times D plus "none" and A, just "none" has no position.
    EXPECT_EQ(positions.size(), 21u);
    EXPECT_EQ(positions.front(), 3u);
    EXPECT_EQ(positions.back(), 0u);

    const std::uint64_t at[] = {3, 1, 9};
    // The order of the request is kept here too, and position 9 is skipped because the list has
    // four outputs.
    EXPECT_EQ(output_ids_at(store(), at), (std::vector<std::string>{"D", "B"}));
    // A range that reaches past the end is cut off at the last output.
    EXPECT_EQ(output_ids_in_range(store(), 2, 9), (std::vector<std::string>{"C", "D"}));
    EXPECT_TRUE(output_ids_in_range(store(), 3, 2).empty());
    // The start is already behind the list and the end is the largest 64-bit value, where adding
    // one would wrap to 0.
    EXPECT_TRUE(output_ids_in_range(store(), 7, u64_max).empty());
    EXPECT_EQ(outputs_at(store(), at).size(), 2u);
}

// Ids say what to delete, rows say where they were shown, and the two lists run in parallel. In
// these cases a current row that is itself deleted gives way to the lowest deleted row. One that
// stays moves up by the deleted rows above it: row 5 with 1, 2 and 4 deleted becomes 2.
TEST_F(Outputs, DeletionRepairsBackupsAndTheDefaultAndMovesTheCurrentRow) {
    struct Case {
        const char* what;
        std::vector<std::string> ids;
        std::vector<std::uint64_t> rows;
        std::uint64_t current;
        const char* left;
        const char* default_after;
        std::uint64_t next_row;
    };
    // In the row with the id that is gone, both given rows count towards the current row, 4-2=2,
    // although just D is deleted. With nothing selected the current row comes back unchanged, even
    // when it is past the end as 9 is here.
    const Case cases[] = {
        {"the default, selected after the next", {"B", "A"}, {1, 0}, 0, "C D E F", "C", 0},
        {"rows 2 and 5 with the current row at 5", {"C", "F"}, {2, 5}, 5, "A B D E", "A", 2},
        {"rows 1, 2 and 4 with the current row at 5", {"B", "C", "E"}, {1, 2, 4}, 5, "A D F", "A", 2},
        {"rows 1, 2 and 4 with the current row at 2", {"B", "C", "E"}, {1, 2, 4}, 2, "A D F", "A", 1},
        {"everything", {"A", "B", "C", "D", "E", "F"}, {0, 1, 2, 3, 4, 5}, 3, "", "", 0},
        {"an id gone meanwhile", {"gone", "D"}, {1, 3}, 4, "A B C E F", "A", 2},
        {"moved meanwhile: found by id", {"F"}, {0}, 0, "A B C D E", "A", 0},
        {"nothing", {}, {}, 9, "A B C D E F", "A", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Output> list;
        for (const char* id : {"A", "B", "C", "D", "E", "F"}) list.push_back(output(id));
        // Two backup links: D falls back to B, and E to D. Deleting B has to clear the first and
        // leave the second; deleting D has to clear the second.
        list[3].backup = "B";
        list[4].backup = "D";
        set(std::move(list), "A");
        EXPECT_EQ(delete_selected_outputs(store(), c.ids, c.rows, c.current), c.next_row);
        EXPECT_EQ(ids(), c.left);
        EXPECT_EQ(store().peek().project.settings.defaultoutput, c.default_after);
        // An output without a backup passes, because the empty string is not among the deleted
        // ids.
        for (const Output& o : outputs()) {
            const bool removed = std::find(c.ids.begin(), c.ids.end(), o.backup) != c.ids.end();
            EXPECT_FALSE(removed) << o.id << " still backed up by a deleted output";
        }
        if (c.ids == std::vector<std::string>{"B", "A"}) {
            EXPECT_EQ(outputs()[1].backup, "") << "D's backup was B";
            EXPECT_EQ(outputs()[2].backup, "D") << "E keeps its backup";
        }
    }
}

// Both outputs with id X match by id alone, so the given row decides. The output at row 3 has the
// id asked for and is taken; a search from the top would have removed the one at row 1.
TEST_F(Outputs, DeletionOfARepeatedIdTakesTheRowThatWasAskedAbout) {
    std::vector<Output> list{output("A"), output("X"), output("B"), output("X")};
    list[1].name = "first X";
    list[3].name = "second X";
    set(std::move(list), "A");
    const std::string ids_[] = {"X"};
    const std::uint64_t rows[] = {3};
    delete_selected_outputs(store(), ids_, rows, 3);
    ASSERT_EQ(outputs().size(), 3u);
    EXPECT_EQ(outputs()[1].name, "first X") << "the other output with that id stays";
}

// Works on a plain project without the store. With A gone the default passes to the first output
// left, B loses the backup that named A, and C keeps B.
TEST_F(Outputs, RemoveOutputRepairsOnlyWhatNamedIt) {
    project::Project p;
    p.outputs = {output("A"), output("B"), output("C")};
    p.outputs[1].backup = "A";
    p.outputs[2].backup = "B";
    p.settings.defaultoutput = "A";
    remove_output(p, 0);
    EXPECT_EQ(p.settings.defaultoutput, "B");
    EXPECT_EQ(p.outputs[0].backup, "");
    EXPECT_EQ(p.outputs[1].backup, "B");
    // A position past the end changes nothing.
    remove_output(p, 5);
    EXPECT_EQ(p.outputs.size(), 2u);
    remove_output(p, 1);
    remove_output(p, 0);
    EXPECT_EQ(p.settings.defaultoutput, "") << "the last one gone";
}

TEST_F(Outputs, FormWritesByIdDropTheEventWhenTheOutputIsGone) {
    set({output("a"), output("b")});
    // Read after the list is set, so the comparison below covers the rejected edits alone. It
    // catches an edit that returns false but has written something anyway.
    const auto before = store().project().write_mark();
    EXPECT_FALSE(set_output_name(store(), "gone", "x"));
    EXPECT_FALSE(set_output_driver(store(), "gone", "ASIO"));
    EXPECT_FALSE(set_output_device(store(), "gone", "asio:four"));
    EXPECT_FALSE(set_output_mix(store(), "gone", "Mono"));
    EXPECT_FALSE(set_output_channel(store(), "gone", "2"));
    EXPECT_FALSE(set_output_backup(store(), "gone", "a"));
    EXPECT_FALSE(set_output_volume(store(), "gone", 0.5));
    EXPECT_FALSE(reset_output_error_counters(store(), "gone"));
    EXPECT_EQ(store().project().write_mark(), before) << "nothing written";

    // The list shrank under a form that was showing row 1: the write lands on b, wherever it is.
    set({output("b")});
    EXPECT_TRUE(set_output_name(store(), "b", ""));
    EXPECT_EQ(outputs()[0].name, "") << "an empty name is stored as given";
}

TEST_F(Outputs, DriverDeviceMixAndChannel) {
    set({output("a")});
    // Put straight into the project, so that it is visible whether an edit resets the channel or
    // leaves it.
    store().project().update([](project::Project& p) { p.outputs[0].offset = 5; });
    // The result says whether the output was found, not whether something changed: choosing the
    // driver it already has still returns true.
    EXPECT_TRUE(set_output_driver(store(), "a", "WASAPI"));
    EXPECT_EQ(outputs()[0].device, "wasapi:eight") << "the same driver changes nothing";
    EXPECT_EQ(outputs()[0].offset, 5);

    EXPECT_TRUE(set_output_device(store(), "a", "wasapi:eight"));
    EXPECT_EQ(outputs()[0].offset, 0) << "the same device again still resets the channel";
    EXPECT_EQ(outputs()[0].mix, OutputLayout::Stereo);
    set_output_device(store(), "a", "wasapi:one");
    EXPECT_EQ(outputs()[0].mix, OutputLayout::Mono);
    // The mix is taken as chosen and not checked against the device, so Stereo is accepted on a
    // one-channel device.
    set_output_mix(store(), "a", "Stereo");
    EXPECT_EQ(outputs()[0].mix, OutputLayout::Stereo);
    set_output_device(store(), "a", "wasapi:unplugged");
    EXPECT_EQ(outputs()[0].mix, OutputLayout::Mono) << "an unlisted device counts 0 channels";
    EXPECT_EQ(outputs()[0].device, "wasapi:unplugged");

    set_output_channel(store(), "a", "3");
    // The mix text is matched with its case: "mono" is not read as Mono and gives Stereo.
    set_output_mix(store(), "a", "mono");
    EXPECT_EQ(outputs()[0].mix, OutputLayout::Stereo);
    EXPECT_EQ(outputs()[0].offset, 0);
    // Text that is not a number as a whole counts as channel 0, the same rule as in the channel
    // text test.
    set_output_channel(store(), "a", "3a");
    EXPECT_EQ(outputs()[0].offset, 0);

    set_output_driver(store(), "a", "ASIO");
    EXPECT_EQ(outputs()[0].type, "ASIO");
    EXPECT_EQ(outputs()[0].device, "");
    EXPECT_EQ(outputs()[0].mix, OutputLayout::Stereo) << "a driver change keeps the mix";

    // The project has no output "b"; the backup id is stored without looking it up.
    set_output_backup(store(), "a", "b");
    EXPECT_EQ(outputs()[0].backup, "b");
    set_default_output(store(), "a");
    EXPECT_EQ(store().peek().project.settings.defaultoutput, "a");
}

TEST_F(Outputs, VolumeIsTheSquareOfThePositionAndReachesPlayingTracks) {
    set({output("a"), output("b")});
    // The test keeps the same shared state that the live track gets, so gains written through the
    // store can be read here directly. Output b is the track's main output and a its backup, which
    // lets the two volume fields be checked apart.
    auto playing = std::make_shared<playback::TrackState>();
    playing->output_id = "b";
    playing->linked_output_id = "a";
    store().field(&GlobalStore::live_playback, StoreField::live_playback).update([&](playback::LivePlayback& live) {
        playback::LiveTrack track;
        track.kind = playback::LiveTrackKind::Sounding;
        track.shared = playing;
        live.live_cues["c"].tracks["t"] = track;
        live.track_cues["t"] = "c";
    });
    // The position is limited to 0 to 1 before it is squared: 1.5 gives 1 and not 2.25, and -0.5
    // gives 0 and not 0.25. The gains are exact in binary, so plain equality works.
    const std::pair<double, double> cases[] = {{0.5, 0.25}, {1.0, 1.0}, {0.0, 0.0}, {1.5, 1.0}, {-0.5, 0.0}};
    for (const auto& [position, gain] : cases) {
        EXPECT_TRUE(set_output_volume(store(), "a", position));
        EXPECT_EQ(outputs()[0].volume, gain) << position;
        EXPECT_EQ(playing->linked_output_volume.load(), gain) << "as the backup output";
    }
    set_output_volume(store(), "b", 0.5);
    EXPECT_EQ(playing->output_volume.load(), 0.25);
    // Not a number is refused with false although the output exists, and the volume set before
    // stays.
    EXPECT_FALSE(set_output_volume(store(), "b", std::nan("")));
    EXPECT_EQ(outputs()[1].volume, 0.25);
}

TEST_F(Outputs, ResetErrorCountersStartsTheDeviceAgainFromZero) {
    set({output("w"), output("link", OutputLayout::Stereo, "Orrin Link", "peer-7")});
    // Counters are kept by device key outside the project. Assigning the whole value makes the
    // test independent of earlier counts.
    for (const char* key : {"wasapi:eight", "Orrin Link-peer-7"})
        playback::update_dropout_counters(key, [](playback::DropoutCounters& c) { c = {3, 2, 1}; });
    // The shown status is kept by output id, unlike the counters. A reset has to clear both
    // places, and it must leave the sample rate alone.
    store().field(&GlobalStore::device_status, StoreField::device_status).update([](state::PlaybackDeviceStatus& s) {
        s.outputs["w"].disk_dropouts = 4;
        s.outputs["w"].buffer_dropouts = 3;
        s.outputs["w"].sample_rate = 48000;
        s.outputs["link"].network_dropouts = 2;
    });

    EXPECT_TRUE(reset_output_error_counters(store(), "w"));
    // A reference into the store, not a copy, so the last check below sees the second reset
    // through it.
    const auto& shown = store().peek().device_status.outputs;
    EXPECT_EQ(shown.at("w").disk_dropouts, 0u);
    EXPECT_EQ(shown.at("w").buffer_dropouts, 0u);
    EXPECT_EQ(shown.at("w").sample_rate, 48000u);
    EXPECT_EQ(playback::read_dropout_counters("wasapi:eight").disk, 0u);
    EXPECT_EQ(playback::read_dropout_counters("Orrin Link-peer-7").disk, 1u) << "another device keeps its counts";
    playback::update_dropout_counters("wasapi:eight", [](playback::DropoutCounters& c) { c.disk += 1; });
    EXPECT_EQ(playback::read_dropout_counters("wasapi:eight").disk, 1u) << "counted again from zero";

    // A link output's counts are kept under its session's name, not its bare peer id.
    reset_output_error_counters(store(), "link");
    EXPECT_EQ(playback::read_dropout_counters("Orrin Link-peer-7").network, 0u);
    EXPECT_EQ(shown.at("link").network_dropouts, 0u);
}

TEST_F(Outputs, DeviceRefreshAsksTheMainWindowOrWarns) {
    auto [sender, receiver] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    store().services().main_window_events = sender;
    request_device_refresh(store());
    // Does not wait, so the event has to be in the channel by the time the request returns.
    const auto got = receiver.try_recv();
    ASSERT_TRUE(got);
    EXPECT_TRUE(std::holds_alternative<DevicesChangedEvent>(*got));

    // Capturing starts after the request that succeeded, so the two lines come from the two
    // failures: first a channel whose receiver is destroyed, then no channel at all.
    project::testing::LogCapture log;
    { auto closing = std::move(receiver); }
    request_device_refresh(store());
    store().services().main_window_events.reset();
    request_device_refresh(store());
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "Tolvane::ui::components::outputs: refresh devices not sent: the main window's event channel is closed");
}

}  // namespace
}  // namespace project_ops_test
