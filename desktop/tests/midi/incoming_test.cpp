/*
 * Follows incoming MIDI from raw bytes to its effects. The first tests call the timecode helpers
 * directly: quarter-frame pieces are assembled into a label, and a label becomes a frame number at
 * a given rate. The IncomingMidi tests feed bytes to a receiver bound to an input port, or to a
 * network device by its id, and then look at the posted events or the timecode clocks. The
 * fixture's device list decides who reacts. A receiver keeps its parsing state between calls, so a
 * message may arrive in fragments.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "engine/midi/midi_input.hpp"
#include "engine/timecode/clock.hpp"
#include "midi_fixture.hpp"

namespace tolvane::engine::midi::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using timecode::TimecodeFps;
using timecode::TimecodeLabel;

// The eight quarter-frame data bytes of a label (rate code in piece 7).
std::vector<std::uint8_t> quarter_frames(int h, int m, int s, int f, int rate_code) {
    // Each field is split into a low and a high nibble, and the piece number goes into the upper
    // half of the byte. 1:2:3:4 with rate code 1 gives 04 10 23 30 42 50 61 72. The last piece
    // holds the rate code above the hour's fifth bit, so hours must stay below 32.
    const int nibbles[8] = {f & 15, f >> 4, s & 15, s >> 4, m & 15, m >> 4, h & 15, (rate_code << 1) | (h >> 4)};
    std::vector<std::uint8_t> out;
    for (int p = 0; p < 8; ++p) out.push_back(static_cast<std::uint8_t>(p << 4 | nibbles[p]));
    return out;
}

TEST(QuarterFrames, OnlyAFullRunInOrderCompletesALabel) {
    QuarterFrameAssembly a;
    const auto run = quarter_frames(1, 2, 3, 4, 1);
    // Pieces 0 to 6 yield nothing; the label appears with piece 7, the last one.
    for (int p = 0; p < 7; ++p) EXPECT_FALSE(apply_quarter_frame(a, run[p]));
    EXPECT_EQ(apply_quarter_frame(a, run[7]), (TimecodeLabel{1, 2, 3, 4}));

    // Pieces 0 to 6, then 0 again: nothing until a whole run follows.
    for (int p = 0; p < 7; ++p) apply_quarter_frame(a, run[p]);
    // A 0 in place of the expected 7 starts a new run, so the pieces 1 to 7 that follow are enough
    // to complete a label.
    EXPECT_FALSE(apply_quarter_frame(a, run[0]));
    for (int p = 1; p < 7; ++p) EXPECT_FALSE(apply_quarter_frame(a, run[p]));
    EXPECT_TRUE(apply_quarter_frame(a, run[7]));

    // A repeated piece breaks the run; the pieces after it wait for the next 0.
    apply_quarter_frame(a, run[0]);
    apply_quarter_frame(a, run[1]);
    apply_quarter_frame(a, run[1]);
    for (int p = 2; p < 8; ++p) EXPECT_FALSE(apply_quarter_frame(a, run[p]));
    // Backwards (tape running in reverse) never completes.
    for (int p = 7; p >= 0; --p) EXPECT_FALSE(apply_quarter_frame(a, run[p]));
}

TEST(QuarterFrames, LabelsToFramesAtEachRate) {
    struct Row {
        TimecodeLabel label;
        TimecodeFps fps;
        std::optional<std::int64_t> frame;
    };
    // 1:2:3:4 at 25 fps is 3723 * 25 + 4 = 93079. Drop-frame skips two numbers a minute except in
    // each tenth: 0:10:0:0 is 18000 - 2 * 9 = 17982. A frame number slightly too high for the rate
    // is lowered to the last frame of that second, but 30 is refused even at 25 fps, as are hour
    // 24, minute 60 and second 60.
    const std::vector<Row> rows{
        {{1, 2, 3, 4}, TimecodeFps::Fps25, 93'079},
        {{0, 10, 0, 0}, TimecodeFps::Fps2997Df, 17'982},
        {{0, 1, 0, 2}, TimecodeFps::Fps2997Df, 1'800},
        {{0, 0, 1, 26}, TimecodeFps::Fps25, 49},  // frames 26 read as 24
        {{0, 0, 1, 24}, TimecodeFps::Fps24, 47},  // frames 24 read as 23
        {{0, 0, 0, 29}, TimecodeFps::Fps30, 29},
        {{0, 0, 0, 30}, TimecodeFps::Fps30, std::nullopt},
        {{0, 0, 0, 30}, TimecodeFps::Fps25, std::nullopt},
        {{24, 0, 0, 0}, TimecodeFps::Fps25, std::nullopt},
        {{0, 60, 0, 0}, TimecodeFps::Fps25, std::nullopt},
        {{0, 0, 60, 0}, TimecodeFps::Fps25, std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(mtc_label_frame(row.label, row.fps), row.frame)
            << fmt::format("{}:{}:{}:{} at {}", row.label.hours, row.label.minutes, row.label.seconds,
                           row.label.frames, static_cast<int>(row.fps));
    // The age is three quarters of a frame: at 25 fps a frame lasts 40 ms, so 30 ms. Pieces are a
    // quarter frame apart, so piece 7 comes 1.75 frames after piece 0. The anchor names the frame
    // after the label, which leaves 0.75.
    EXPECT_EQ(mtc_anchor_age_ns(TimecodeFps::Fps24), 31'250'000u);
    EXPECT_EQ(mtc_anchor_age_ns(TimecodeFps::Fps25), 30'000'000u);
    EXPECT_EQ(mtc_anchor_age_ns(TimecodeFps::Fps2997Df), 25'025'000u);
    EXPECT_EQ(mtc_anchor_age_ns(TimecodeFps::Fps30), 25'000'000u);
}

class IncomingMidi : public MidiTest {
protected:
    // The base SetUp must run first, because its reset empties the device list that is filled
    // here. "a" and "b" listen on the same port, "quiet" has its own port with listening off, and
    // "net" is the network device with listen switched on.
    void SetUp() override {
        MidiTest::SetUp();
        auto net = network_device("net");
        net.listen = true;
        auto quiet_net = network_device("quiet net");
        replace_midi_devices({port_device("a", "In"), port_device("b", "In"), port_device("quiet", "Other", "", false),
                              net, quiet_net});
    }
    void TearDown() override {
        // The clocks are process-wide like the MIDI state but are not covered by the base reset,
        // so they are removed here.
        timecode::sync_timecode_registries({});
        MidiTest::TearDown();
    }
    void play(MidiInputReceiver& r, Bytes bytes) { receive_port_midi(r, bytes); }
};

TEST_F(IncomingMidi, NotesAndMachineControlBecomeCommands) {
    struct Row {
        const char* what;
        std::vector<Bytes> calls;
        std::vector<std::string> expected;
    };
    // The cue number is the zero-based channel times 128 plus the note: channel 2 note 0 gives
    // 128, and channel 16 note 127 gives 15 * 128 + 127 = 2047. A note-on with velocity 0 counts
    // as a note-off and posts nothing.
    const std::vector<Row> rows{
        {"split in three calls", {{0x90}, {0x3C}, {0x7F}}, {"CueNote 60"}},
        {"running status", {{0x90, 0x3C, 0x7F, 0x3E, 0x7F}}, {"CueNote 60", "CueNote 62"}},
        {"clock inside", {{0x90, 0x3C, 0x7F, 0xF8, 0x3E, 0x7F}}, {"CueNote 60", "CueNote 62"}},
        {"tune request ends running status", {{0x90, 0x3C, 0x7F, 0xF6, 0x3E, 0x7F}}, {"CueNote 60"}},
        {"velocity 0", {{0x90, 0x3C, 0x00}}, {}},
        {"note-off", {{0x80, 0x3C, 0x40}}, {}},
        {"channel 2 note 0", {{0x91, 0x00, 0x40}}, {"CueNote 128"}},
        {"channel 16 note 127", {{0x9F, 0x7F, 0x40}}, {"CueNote 2047"}},
        {"MMC play to all", {{0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7}}, {"Mmc Play"}},
        {"MMC deferred play to device 0", {{0xF0, 0x7F, 0x00, 0x06, 0x03, 0xF7}}, {"Mmc Play"}},
        {"MMC stop", {{0xF0, 0x7F, 0x7F, 0x06, 0x01, 0xF7}}, {"Mmc Stop"}},
        {"MMC fast forward", {{0xF0, 0x7F, 0x7F, 0x06, 0x04, 0xF7}}, {"Mmc Next"}},
        {"MMC rewind", {{0xF0, 0x7F, 0x7F, 0x06, 0x05, 0xF7}}, {"Mmc Previous"}},
        {"MMC pause", {{0xF0, 0x7F, 0x7F, 0x06, 0x06, 0xF7}}, {}},
        {"full frame", {{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x20, 0x00, 0x00, 0x00, 0xF7}}, {}},
    };
    // Each row gets a new receiver, so running status cannot leak from the row before, and
    // event_texts() empties the queue, so a row sees its own events alone.
    for (const auto& row : rows) {
        // Two listening devices share the input: one command per message, through the first.
        MidiInputReceiver receiver("In");
        for (const auto& call : row.calls) play(receiver, call);
        EXPECT_EQ(event_texts(), row.expected) << row.what;
    }
    const auto lines = log->lines();
    EXPECT_TRUE(log->contains(core::log::Level::Info, "midi: note → cue 60"));
    EXPECT_TRUE(log->contains(core::log::Level::Info, "midi: MMC Play"));
}

TEST_F(IncomingMidi, OnlyListeningDevicesAct) {
    MidiInputReceiver quiet("Other");
    play(quiet, {0x90, 0x3C, 0x7F});
    EXPECT_TRUE(event_texts().empty());
    receive_network_midi("net", Bytes{0x90, 0x3C, 0x7F});  // network devices act without listen
    receive_network_midi("gone", Bytes{0x90, 0x3C, 0x7F});
    receive_network_midi("quiet net", Bytes{0x90, 0x3C, 0x7F});
    // Three network calls, one command: "gone" is not in the device list, and "quiet net" never
    // had listen switched on.
    EXPECT_EQ(event_texts(), std::vector<std::string>{"CueNote 60"});
}

TEST_F(IncomingMidi, QuarterFramesSetEveryClockOfTheDevice) {
    // Three clocks: "tc-a" and "tc-df" belong to device "a" at different rates, while "tc-b"
    // belongs to device "b" on the same port.
    TimecodeSource a{.id = "tc-a", .fps = FrameRate::Fps25, .kind = TimecodeKind::Input, .host = "MIDI", .device = "a"};
    TimecodeSource b = a;
    b.id = "tc-b";
    b.device = "b";
    TimecodeSource df = a;
    df.id = "tc-df";
    df.fps = FrameRate::Fps2997Df;
    timecode::sync_timecode_registries(std::vector<TimecodeSource>{a, b, df});

    MidiInputReceiver receiver("In");
    // The time base starts at its first reading: leave room for the anchor's age on it.
    (void)timecode::timecode_now_ns();
    // 50 ms is more than the 30 ms that the anchor is set back at 25 fps.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto before = timecode::timecode_now_ns();
    for (const auto byte : quarter_frames(1, 2, 3, 4, 1)) play(receiver, {0xF1, byte});
    const auto after = timecode::timecode_now_ns();
    const auto anchor = timecode::find_timecode_clock("tc-a")->read_anchor();
    // The label itself is frame 93079. The anchor stores the next one, because the label is
    // already out of date when its last piece arrives.
    EXPECT_EQ(anchor.frame, 93'080);
    EXPECT_EQ(timecode::find_timecode_clock("tc-b")->read_anchor().frame, 93'080);  // both devices on the port
    // The same label at the drop-frame source's own rate.
    const auto df_anchor = timecode::find_timecode_clock("tc-df")->read_anchor();
    // The bytes carry the code for 25 fps, yet this clock counts at its own rate. 62 minutes less
    // the 6 tens make 56 minutes with two dropped numbers each, so 111694 - 112 + 1 = 111583.
    EXPECT_EQ(df_anchor.frame, 30 * 3723 + 4 - 2 * (62 - 6) + 1);
    // The anchor lies 0.75 frame before the moment the last piece arrived.
    EXPECT_GE(anchor.mono_ns + 30'000'000, before);
    EXPECT_LE(anchor.mono_ns + 30'000'000, after);
    EXPECT_TRUE(event_texts().empty());
}

}  // namespace
}  // namespace tolvane::engine::midi::test
