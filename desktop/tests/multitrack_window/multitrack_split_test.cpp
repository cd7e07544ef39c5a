// Splitting in the Add Multitrack Cue window: the check of generated WAV sets, the name order,
// the split switch and channel rows, and the split itself (added on the mono files, cancelled,
// stopped by the window closing, or rows that no longer fit).
#include <gtest/gtest.h>

#include "engine/state/alert_store.hpp"
#include "multitrack_harness.hpp"
#include "ui/windows/main/quit_state.hpp"
#include "ui/windows/multitrack/split_task.hpp"

namespace {

using namespace multitrack_test;
using Kind = mt::SplitCheck::Kind;

// Writes one file per property that matters to the check (channel count, rate, letter case of the
// name and extension, no audio, not a WAV) and then runs sets of them through sorting and
// checking, as one table.
TEST(CheckSplit, GeneratedWavSetsInNameOrder) {
    Scratch s;
    const auto at = [&](const char* name) { return s.path / name; };
    write_wav(at("8ch.wav"), 8, 48000, 10);
    write_wav(at("stereo.WAV"), 2, 48000, 10);
    write_wav(at("mono.wav"), 1, 48000, 10);
    write_wav(at("B.wav"), 4, 48000, 10);
    write_wav(at("a.wav"), 4, 48000, 10);
    write_wav(at("44k.wav"), 4, 44100, 10);
    write_wav(at("6ch.wav"), 6, 48000, 10);
    write_wav(at("broken.wav"), 0, 0, 0, true);
    std::ofstream(at("song.mp3")) << "ID3";
    // Names in the order they were picked, and the whole expected result: the kind, the channel
    // count (0 unless splittable) and the reason (empty unless the set can't be split).
    struct Case {
        std::vector<const char*> files;
        mt::SplitCheck expect;
    };
    // A reason is expected where a file with more than two channels is in the set: "broken.wav"
    // with the six-channel file is CantSplit, but with the stereo file it is a plain NoOffer.
    // Stereo is splittable alone and not offered as a pair. "missing.mp3" is not written to disk
    // at all.
    const std::vector<Case> cases{
        {{}, {Kind::NoOffer, 0, {}}},
        {{"song.mp3", "missing.mp3"}, {Kind::NoOffer, 0, {}}},
        {{"8ch.wav"}, {Kind::Splittable, 8, {}}},
        {{"stereo.WAV"}, {Kind::Splittable, 2, {}}},
        {{"mono.wav"}, {Kind::NoOffer, 0, {}}},
        {{"stereo.WAV", "stereo.WAV"}, {Kind::NoOffer, 0, {}}},
        {{"a.wav", "B.wav"}, {Kind::Splittable, 4, {}}},
        // "44k.wav" comes first by bytes: the differing file is named first, the first file second.
        {{"a.wav", "44k.wav"},
         {Kind::CantSplit, 0, "a.wav is 4 ch, 48000 Hz, 16-bit, 44k.wav is 4 ch, 44100 Hz, 16-bit"}},
        {{"broken.wav", "6ch.wav"}, {Kind::CantSplit, 0, "broken.wav has no audio data"}},
        {{"broken.wav", "stereo.WAV"}, {Kind::NoOffer, 0, {}}},
        {{"6ch.wav", "song.mp3"}, {Kind::CantSplit, 0, "song.mp3 is not a WAV file"}},
    };
    for (const auto& c : cases) {
        std::vector<fs::path> files;
        for (const char* f : c.files) files.push_back(at(f));
        // Sorted first because the wording of a reason depends on the order: '4' (0x34) sorts
        // before 'a' (0x61), so "44k.wav" becomes the file the other is compared with.
        const auto got = mt::check_split_files(mt::sorted_by_file_name(files));
        EXPECT_EQ(got, c.expect) << fmt::format("{}", fmt::join(c.files, " + ")) << ": " << got.reason;
    }
}

TEST(CheckSplit, NameOrderIsByteWiseAndStable) {
    // Folders don't count, just the last path component. "/y/" has an empty one and comes first,
    // 'B' (0x42) sorts before 'a' (0x61), and the two "a.wav" compare equal and keep their given
    // order.
    const std::vector<fs::path> files{"/z/b.wav", "/a/a.wav", "/x/B.wav", "/c/a.wav", "/y/"};
    EXPECT_EQ(mt::sorted_by_file_name(files),
              (std::vector<fs::path>{"/y/", "/x/B.wav", "/a/a.wav", "/c/a.wav", "/z/b.wav"}));
}

TEST(SplitChannels, AutomaticSplitsAboveTwoChannelsOnly) {
    const mt::SplitCheck eight{Kind::Splittable, 8, {}};
    const mt::SplitCheck two{Kind::Splittable, 2, {}};
    EXPECT_EQ(mt::split_channels_of(eight, mt::SplitChoice::Automatic), 8);
    EXPECT_EQ(mt::split_channels_of(eight, mt::SplitChoice::Off), std::nullopt);
    // Two channels are the boundary: the same check gives no split under Automatic and 2 under On,
    // because a stereo file is usually wanted as one track.
    EXPECT_EQ(mt::split_channels_of(two, mt::SplitChoice::Automatic), std::nullopt);
    EXPECT_EQ(mt::split_channels_of(two, mt::SplitChoice::On), 2);
    // On can't force a split: without a Splittable check there is no channel count to return.
    EXPECT_EQ(mt::split_channels_of({Kind::CantSplit, 0, "x"}, mt::SplitChoice::On), std::nullopt);
    EXPECT_EQ(mt::split_channels_of({}, mt::SplitChoice::On), std::nullopt) << "still checking";
}

TEST(SplitProgressMessage, BarAndPercentFromTheCountsOnly) {
    reactive::Store<tolvane::engine::state::AlertStore> alert{tolvane::engine::state::AlertStore{}};
    // With a total of 0 the bar's maximum becomes 1 and the percentage 0, so nothing is divided by
    // zero before the total is known.
    mt::set_alert_progress(alert.lens(), 0, 0);
    EXPECT_EQ(alert.peek().message_html, "<progress max=\"1\" value=\"0\"></progress> 0%");
    // Counts beyond 32 bits have to survive. 2 of 3 is 66.67 %, cut to 66 and not rounded up to
    // 67.
    mt::set_alert_progress(alert.lens(), 2'000'000'000'000, 3'000'000'000'000);
    EXPECT_EQ(alert.peek().message_html, "<progress max=\"3000000000000\" value=\"2000000000000\"></progress> 66%");
    EXPECT_TRUE(alert.peek().message.empty());
}

// Adds to the window harness a scratch folder for real WAV files and the receiving end of the main
// window's event channel. The sender is put into the store's remote state, so what adding a track
// sends there can be read back by the tests.
struct MultitrackSplit : MultitrackWindow {
    Scratch s;
    runtime::mpsc::Receiver<tolvane::engine::MainWindowEvent> events;
    MultitrackSplit() {
        auto [tx, rx] = runtime::mpsc::unbounded_channel<tolvane::engine::MainWindowEvent>();
        events = std::move(rx);
        store().field(&GlobalStore::remote, StoreField::remote).update([&](RemoteServerState& remote) {
            remote.events = tx;
        });
    }
    // The audio files the added tracks were given, in order.
    std::vector<std::string> added_paths() {
        std::vector<std::string> out;
        // Drains the channel until it is empty and drops other kinds of events, so a second call
        // returns just what was sent since the first.
        while (auto e = events.try_recv())
            if (auto* change = std::get_if<tolvane::engine::TrackChangeEvent>(&*e)) out.push_back(change->audio_path);
        return out;
    }
    std::string channel_rows() {
        std::vector<std::string> out;
        const Node* list = r->dom().query(".cue-list");
        // The name of a row is its first .fill element. The page must show a cue list, as the
        // query's result is used unchecked; a row without .fill throws from at(0).
        for (const Node* row : inside(*r, *list, ".cue-row")) out.push_back(text_of(*inside(*r, *row, ".fill").at(0)));
        return fmt::format("{}", fmt::join(out, " "));
    }
    std::string header() { return text_of(*r->dom().query(".cue-list-header")); }
    // A split that succeeds closes the window, and one that fails leaves its alert open but no
    // longer busy. A cancelled split does neither, so a test that cancels has to wait for the
    // alert to close instead.
    bool split_done() { return !loop.closed.empty() || (alert().open && !alert().busy); }
    // A split writes real files (64 MB for the large ones), which on a busy machine under the
    // sanitizers takes far longer than the default wait.
    void wait_for_split() { test_support::render_until(*r, [&] { return split_done(); }, std::chrono::seconds(120)); }
};

TEST_F(MultitrackSplit, EightChannelsSplitIntoEightMonoTracksOnTheirRowsOutputs) {
    // Output "o1" is what rows get when nothing is chosen for them; the check on the first track
    // below relies on it.
    set_outputs({{"o1", "Main"}, {"o2", "Mon"}}, "o1");
    write_wav(s.path / "show.wav", 8, 48000, 1000);
    mount({s.path / "show.wav"});
    wait_for_check();
    EXPECT_EQ(row("Channels"), "Split into 8 tracks");
    EXPECT_NE(attr(control("Channels", "button"), "class").find("toggled"), std::string::npos) << "on without a click";
    EXPECT_EQ(channel_rows(), "Ch 01 Ch 02 Ch 03 Ch 04 Ch 05 Ch 06 Ch 07 Ch 08");
    EXPECT_EQ(header(), "#ChannelOutput") << "no remove button while splitting";
    EXPECT_EQ(footer(), "8 channels \u2192 new cue");
    EXPECT_EQ(form_rows().find("Short Output Names"), std::string::npos);

    // Off and on again: the file row comes back, then the channel rows, all on the default.
    click_in("Channels");
    EXPECT_EQ(channel_rows(), "show");
    EXPECT_EQ(footer(), "1 file \u2192 new cue");
    click_in("Channels");
    EXPECT_EQ(channel_rows(), "Ch 01 Ch 02 Ch 03 Ch 04 Ch 05 Ch 06 Ch 07 Ch 08");
    // Rows count from 0: row 1 is "Ch 02" and gets an existing output, row 7 is "Ch 08" and asks
    // for a new one.
    choose_row(1, "o2", "Mon");
    choose_row(7, "__import_new__", "");

    click_add();
    wait_for_split();
    // Fatal, and it prints the alert: if the split failed the window is still open, and the checks
    // on cues and tracks below would have nothing to look at.
    ASSERT_EQ(loop.closed.size(), 1u) << alert().title << ": " << alert().message;
    const auto& cues = store().peek().project.cues;
    ASSERT_EQ(cues.size(), 1u);
    ASSERT_EQ(cues[0].tracks.size(), 8u);
    const fs::path folder = s.path / "show (split)";
    std::vector<std::string> written;
    for (std::size_t k = 0; k < 8; ++k) {
        written.push_back((folder / fmt::format("Ch {:02}.wav", k + 1)).string());
        // A 44-byte header and 1000 samples of one 16-bit channel, 2 bytes each.
        EXPECT_EQ(fs::file_size(written.back()), 44u + 2000u);
    }
    EXPECT_EQ(added_paths(), written) << "the mono files in channel order";
    EXPECT_EQ(cues[0].tracks[0].audio()->output, "o1");
    EXPECT_EQ(cues[0].tracks[1].audio()->output, "o2");
    const auto& outputs = store().peek().project.outputs;
    // The two outputs set at the start plus the one made for row 7. The six rows left alone share
    // "o1" and create none.
    ASSERT_EQ(outputs.size(), 3u);
    EXPECT_EQ(outputs[2].name, "Ch 08") << "a new output named after the mono file, never shortened";
    EXPECT_FALSE(alert().open);
}

TEST_F(MultitrackSplit, JoinOrderAndAStereoFileOnlyOnRequest) {
    write_wav(s.path / "b.wav", 4, 48000, 10);
    write_wav(s.path / "A.wav", 4, 48000, 10);
    mount({s.path / "b.wav", s.path / "A.wav"});
    wait_for_check();
    // Files are joined end to end, not side by side: two files of four channels give 4 tracks, not
    // 8. They were picked as b, A, and the join order is by name, with 'A' before 'b'.
    EXPECT_EQ(row("Channels"), "Join and split into 4 tracks");
    EXPECT_EQ(row("Join Order"), "A.wav \u2192 b.wav");

    write_wav(s.path / "st.wav", 2, 48000, 10);
    mount({s.path / "st.wav"});
    wait_for_check();
    EXPECT_EQ(row("Channels"), "Split into 2 tracks");
    // Two channels stay unsplit under the automatic choice, so the switch is offered but not lit
    // and the file keeps its single row until the click.
    EXPECT_EQ(attr(control("Channels", "button"), "class").find("toggled"), std::string::npos);
    EXPECT_EQ(channel_rows(), "st");
    click_in("Channels");
    EXPECT_EQ(channel_rows(), "Ch 01 Ch 02");
}

TEST_F(MultitrackSplit, ASixChannelWavWithAnMp3CannotSplitAndStaysInFilesMode) {
    write_wav(s.path / "six.wav", 6, 48000, 10);
    std::ofstream(s.path / "click.mp3") << "ID3";
    mount({s.path / "six.wav", s.path / "click.mp3"});
    wait_for_check();
    EXPECT_EQ(row("Channels"), "Can't split: click.mp3 is not a WAV file");
    // Files mode keeps the order in which the files were picked; sorted by name, "click" would
    // come before "six".
    EXPECT_EQ(channel_rows(), "six click");
}

// A large recording, so that the split is still running when the test acts.
void write_large(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    // 64 MiB of data at 8 channels of 2 bytes is 67108864 / 16 = 4194304 frames, about 87 seconds
    // at 48000 Hz. Size plus 36 still fits the 4-byte RIFF field.
    const std::uint64_t data = 64ull << 20;
    out << "RIFF" << le(36 + data, 4) << "WAVE" << "fmt " << le(16, 4) << le(1, 2) << le(8, 2) << le(48000, 4)
        << le(48000 * 16, 4) << le(16, 2) << le(16, 2) << "data" << le(data, 4);
    // Seeking to the last byte and writing just that one gives the file its full length without
    // sending 64 MiB through the stream; the gap reads back as zeros, which is silence. The offset
    // counts the 44 header bytes.
    out.seekp(static_cast<std::streamoff>(44 + data - 1));
    out.put('\0');
}

TEST_F(MultitrackSplit, CancelledSplitLeavesNoFileAndAddsNothing) {
    write_large(s.path / "big.wav");
    mount({s.path / "big.wav"});
    wait_for_check();
    click_add();
    EXPECT_TRUE(alert().busy);
    EXPECT_EQ(alert().title, "Splitting\u2026");
    answer_alert(AlertChoice::Cancel);
    // Waits on the alert itself: after a cancel the window stays open and no finished alert
    // appears, so split_done() would not turn true.
    test_support::render_until(*r, [&] { return !alert().open; });
    EXPECT_FALSE(alert().open);
    // Read as soon as the alert is closed, so the job's parts and their folder have to be gone by
    // then, not some time later.
    EXPECT_EQ(s.listing(), std::vector<std::string>{"big.wav"});
    EXPECT_TRUE(store().peek().project.cues.empty());
    EXPECT_TRUE(loop.closed.empty()) << "the window stays open";
}

TEST_F(MultitrackSplit, RowsChangedDuringTheSplitAreReportedAndTheFilesKept) {
    write_large(s.path / "big.wav");
    mount({s.path / "big.wav"});
    wait_for_check();
    // The click starts the split and returns while it is running. The large file gives the next
    // click time to change the rows before the eight channels are written.
    click_add();
    // Splitting switched off under the alert: one file row is left for eight channels.
    click_in("Channels");
    wait_for_split();
    // The count of written files (8) no longer matches the rows (1), so there is no output to give
    // each file. The split's result is kept on disk and its folder named, and no cue is made from
    // a partial match.
    EXPECT_EQ(alert().title, "Split finished, cue not added");
    EXPECT_EQ(alert().message, fmt::format("The files changed while this window was open: 8 channels were written, 1 "
                                           "rows are listed. The split files are in {}.",
                                           (s.path / "big (split)").string()));
    EXPECT_FALSE(alert().message_html) << "paths go to the plain message";
    // 1 source + 1 folder + 8 mono files = 10, so the listing also goes into the folder.
    EXPECT_EQ(s.listing().size(), 10u) << "the source, the folder and its eight files";
    EXPECT_TRUE(store().peek().project.cues.empty());
}

// Closing the window mid-split: the whole window's tree is dropped, as the shell does.
TEST_F(MultitrackSplit, ClosingTheWindowMidSplitStopsItAndTheJobRemovesItsParts) {
    write_large(s.path / "big.wav");
    mount_page(reactive::component(mt::multitrack_window,
                                   mt::MultitrackWindowProps{&store(), {s.path / "big.wav"}, std::nullopt, false}),
               [this](reactive::VirtualDom& d) { d.provide_root_context<webview_shell::DesktopHandle>(window); });
    wait_for_check();
    click_add();
    // Closing has to come after the mirror is up; otherwise the check that it is cleared would
    // pass without anything having been cleared.
    test_support::render_until(*r, [&] { return tolvane::ui::windows::main::multitrack_busy().load(); });
    ASSERT_TRUE(tolvane::ui::windows::main::multitrack_busy().load()) << "the busy mirror is up";
    // Drops the renderer and with it the window's tree and tasks. Helpers that read the page can't
    // be used after this, so the rest of the test looks at the folder and the store.
    r.reset();
    // No wait before this check: the mirror has to be cleared during the teardown itself, because
    // no task of this window is left to do it later.
    EXPECT_FALSE(tolvane::ui::windows::main::multitrack_busy().load());
    // The job may not have begun writing when the window went (on a busy machine its thread can
    // start late): its parts, if it writes any, must come and go, and then nothing stays. Waited
    // for until the folder has held the source alone for a second.
    using clock = std::chrono::steady_clock;
    // An upper bound for the wait. If parts stay behind, the loop runs out after 20 seconds and
    // the listing check below reports them.
    const auto until = clock::now() + std::chrono::seconds(20);
    auto alone_since = clock::now();
    while (clock::now() < until) {
        // Each sighting of anything beside the source restarts the quiet second, so a folder that
        // is empty just because the job hasn't begun, or is between two files, doesn't end the
        // wait at once.
        if (s.listing().size() > 1) alone_since = clock::now();
        else if (clock::now() - alone_since > std::chrono::seconds(1)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(s.listing(), std::vector<std::string>{"big.wav"});
    EXPECT_TRUE(store().peek().project.cues.empty());
}

}  // namespace
