/*
 * Brings audio files into an open project by each of the ways the program offers, and looks at the
 * cues, outputs, notices and analysis requests that result. The AddFiles fixture puts the sending
 * end of a channel into the store and keeps the receiving end, so a test can read the requests an
 * operation sent; reading takes them out, and each look shows only what came since the last.
 * Multitrack adds real files to that. Several tests need the ffmpeg program, run through the
 * shell. Where the thread or the moment of opening a file matters, the test passes in its own
 * probe.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "engine/project/audio_files.hpp"
#include "engine/project/ops/add_files.hpp"
#include "engine/state/track_list_edits.hpp"
#include "runtime/time.hpp"
#include "state/state_harness.hpp"
#include "support/bad_audio_files.hpp"
#include "support/temp_folder.hpp"

namespace project_ops_test {
namespace {

namespace fs = std::filesystem;
using namespace tolvane::engine;
using test_support::TempFolder;
using project_ops::MultitrackTrackSpec;
using state_test::Harness;
using state_test::make_cue;

TEST(AudioFiles, ExtensionsLowerCasedInFull) {
    // The extension is what follows the last dot of the file name, so take.1.flac is audio. A name
    // that is only ".wav" has no extension, as in std::filesystem. The \xff case shows that a name
    // that is not valid UTF-8 does not count, although it ends in .wav.
    const std::pair<const char*, bool> cases[] = {
        {"/a/Kick.WAV", true},   {"/a/x.Flac", true},    {"/a/.wav", false},        {"/a/take.1.flac", true},
        {"/a/notes.txt", false}, {"/a/song.aif", false}, {"/a/..", false},          {"/a/noext", false},
        {"/a/x.m\u212Av", true},  // KELVIN SIGN lower-cases to "k"
        {"/a/x.A\u0130FF", false},  // capital I with dot lower-cases to two characters
        {"/a/x\xff.wav", false},
    };
    for (auto [path, audio] : cases) EXPECT_EQ(project::is_audio_file(path), audio) << path;
    EXPECT_EQ(project::file_stem_text("/a/take.1.flac"), "take.1");
    EXPECT_EQ(project::unicode_lower("\u00c9COUTE \u0130"), "\u00e9coute i\u0307");
}

// For paths that are never opened: every file plays.
std::optional<std::string> plays(const fs::path&) { return std::nullopt; }

// The state harness together with the receiving end of the event channel, for tests that look at
// both the cue list and the requests sent.
struct AddFiles : ::testing::Test {
    Harness h;
    runtime::mpsc::Receiver<MainWindowEvent> events;
    AddFiles() {
        // An unbounded channel does not make the sender wait, so an operation can run to its end
        // before the test reads any event.
        auto [tx, rx] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
        events = std::move(rx);
        (*h).field(&state::GlobalStore::remote, state::StoreField::remote).update([&](state::RemoteServerState& r) {
            r.events = tx;
        });
    }
    // This refers into the store's project, so ask again after a change and do not hold the result
    // across one.
    const std::vector<Cue>& cues() { return (*h).peek().project.cues; }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& c : cues()) out.push_back(c.name);
        return out;
    }
    // Empties the channel: a second call returns only what was sent in between. An event of
    // another type makes std::get throw, which fails the test.
    std::vector<std::string> changed_paths() {
        std::vector<std::string> out;
        while (auto e = events.try_recv()) out.push_back(std::get<TrackChangeEvent>(*e).audio_path);
        return out;
    }
};

TEST_F(AddFiles, OneCuePerAudioFile) {
    h.set_cues({make_cue("a"), make_cue("b")});
    // Without a start index the cues go to the end: Intro to 2 and take.1 to 3, which is
    // last_index. notes.txt is left out and uses up no index.
    auto added = project_ops::add_files_as_cues(*h, {"/m/Intro.WAV", "/m/notes.txt", "/m/take.1.flac"}, std::nullopt);
    EXPECT_TRUE(added.created);
    EXPECT_EQ(added.last_index, 3u);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "Intro", "take.1"}));
    EXPECT_EQ(cues()[2].tracks.size(), 1u);
    EXPECT_EQ(changed_paths(), (std::vector<std::string>{"/m/Intro.WAV", "/m/take.1.flac"}));

    // A start index past the end puts the first at the end and the next after it.
    added = project_ops::add_files_as_cues(*h, {"/m/x.wav", "/m/y.mp3"}, 99);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "Intro", "take.1", "x", "y"}));
    // There were four cues, so x went to 4 and y to 5.
    EXPECT_EQ(added.last_index, 5u);
    // Each file goes one place after the one before it, z to 1 and w to 2. Putting both at 1 would
    // turn their order round.
    added = project_ops::add_files_as_cues(*h, {"/m/z.ogg", "/m/w.ogg"}, 1);
    EXPECT_EQ(names()[1], "z");
    EXPECT_EQ(names()[2], "w");

    added = project_ops::add_files_as_cues(*h, {"/m/.wav", "/m/readme"}, std::nullopt);
    EXPECT_FALSE(added.created);
}

TEST_F(AddFiles, DroppedFilesBecomeCuesAtTheDropRow) {
    (*h).services().audio_file_problem = plays;
    h.set_cues({make_cue("a"), make_cue("b")});
    // The task works on this store through the lens, so the store has to live until h.run has
    // driven the task to its end.
    reactive::Store<state::ImportStore> imports;
    auto task = state::import_project_file(*h, imports.lens(), {"/m/x.wav", "/m/y.txt", "/m/z.flac"}, 1,
                                           project_ops::files_as_cues_for_drops(*h), nullptr);
    h.run(std::move(task));
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "x", "z", "b"}));
}

// Files named as audio that hold none the desk can play become no cue; the notice names each with
// its reason. The playable ones beside them keep their order at the drop row.
TEST_F(AddFiles, FilesWithNoPlayableAudioAreRefusedWithTheirReason) {
    TempFolder temp;
    // The exit status is checked here, so a missing ffmpeg shows as a failed command and not only
    // as a wrong refusal further down.
    const auto ffmpeg = [&](const char* name, const char* args) {
        const std::string cmd = std::string("ffmpeg -nostdin -v error -y ") + args + " '" + (temp.path / name).string() + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    };
    using Write = std::function<void(const char* name)>;
    struct Case {
        const char* name;
        Write write;
        const char* reason;  // none: the file plays
    };
    // Kept in a variable for the whole test because the cases hold a pointer to its characters.
    const std::string unsupported = "unsupported or unrecognized audio format";
    const Case cases[] = {
        {"tone.wav", [&](const char* n) { test_support::write_wav(temp.path / n, {}); }, nullptr},
        {"empty.wav", [&](const char* n) { std::ofstream(temp.path / n).close(); }, unsupported.c_str()},
        {"notes.wav", [&](const char* n) { std::ofstream(temp.path / n) << "not audio, a text named like a take\n"; },
         unsupported.c_str()},
        {"noise.mp3",
         [&](const char* n) {
             // Binary mode, since text mode on Windows would add a byte before each line feed in
             // the noise.
             std::ofstream out(temp.path / n, std::ios::binary);
             std::uint32_t x = 2463534242u;  // xorshift: the same bytes on every run
             for (int i = 0; i < 4096; ++i) {
                 // The start value must not be zero, because xorshift would then give zeros for
                 // ever. The cast below keeps the low byte of each step.
                 x ^= x << 13, x ^= x >> 17, x ^= x << 5;
                 out.put(static_cast<char>(x));
             }
         },
         unsupported.c_str()},
        {"lying.wav", [&](const char* n) { test_support::write_wav(temp.path / n, {.channels = 300}); },
         "channel count or sample rate out of range"},
        {"take.flac", [&](const char* n) { ffmpeg(n, "-f lavfi -i 'sine=sample_rate=8000:duration=0.1'"); }, nullptr},
        {"picture.mp4", [&](const char* n) { ffmpeg(n, "-f lavfi -i 'testsrc=size=32x32:rate=5:duration=0.4' -an"); },
         "no decodable audio track found"},
        {"gone.wav", [](const char*) {}, "file not found"},
    };
    std::vector<fs::path> dropped;
    // The expected names are collected in the order of the drop. The drop row is 1, so the
    // playable files belong between a and b: a, tone, take, b.
    std::vector<std::string> added{"a"}, refused;
    for (const auto& c : cases) {
        c.write(c.name);
        dropped.push_back(temp.path / c.name);
        if (c.reason) refused.push_back(fmt::format("{} ({})", c.name, c.reason));
        else added.push_back(fs::path(c.name).stem().string());
    }
    added.push_back("b");
    dropped.push_back(temp.path / "readme.txt");  // not named as audio: skipped without a word

    h.set_cues({make_cue("a"), make_cue("b")});
    reactive::Store<state::ImportStore> imports;
    h.run(state::import_project_file(*h, imports.lens(), dropped, 1, project_ops::files_as_cues_for_drops(*h), nullptr));
    EXPECT_EQ(names(), added);
    std::vector<std::string> notices;
    for (const auto& n : (*h).peek().notifications) notices.push_back(n.text);
    // One notice for the whole drop, not one for each file.
    EXPECT_EQ(notices, (std::vector<std::string>{
                           fmt::format("Not added, no audio the desk can play: {}", fmt::join(refused, ", "))}));
    EXPECT_EQ(changed_paths().size(), 2u) << "only the playable files have tracks to analyse";
}

// The probe runs off the UI thread, once per file, and never on a file not named as audio.
TEST_F(AddFiles, FilesAreOpenedOnceOffTheUiThread) {
    // The probe is called from other threads, so what it records is guarded.
    std::mutex mutex;
    std::vector<std::string> opened;
    std::vector<std::thread::id> opened_on;
    auto probe = [&](const fs::path& p) -> std::optional<std::string> {
        std::lock_guard lock(mutex);
        opened.push_back(p.string());
        opened_on.push_back(std::this_thread::get_id());
        if (p.stem() == "bad") return "no audio data";
        return std::nullopt;
    };
    (*h).services().audio_file_problem = probe;
    // a.wav is asked for twice and opened once, but both entries stay in the result: one answer
    // serves both. notes.txt is neither opened nor named in the notice.
    const auto playable =
        h.run(project_ops::playable_audio_files(*h, {"/m/a.wav", "/m/notes.txt", "/m/bad.wav", "/m/a.wav", "/m/b.flac"}));
    EXPECT_EQ(playable, (std::vector<fs::path>{"/m/a.wav", "/m/a.wav", "/m/b.flac"}));
    EXPECT_EQ(opened, (std::vector<std::string>{"/m/a.wav", "/m/bad.wav", "/m/b.flac"}));
    // h.run drives the task on the test's own thread, which stands for the UI thread here.
    for (auto id : opened_on) EXPECT_NE(id, std::this_thread::get_id());
    ASSERT_EQ((*h).peek().notifications.size(), 1u);
    EXPECT_EQ((*h).peek().notifications[0].text, "Not added, no audio the desk can play: bad.wav (no audio data)");
    EXPECT_EQ((*h).peek().notifications[0].level, state::NotificationLevel::Warning);
}

TEST_F(AddFiles, OneCueForAllFiles) {
    h.set_cues({make_cue("a"), make_cue("b")});
    (*h).selected_index().write(0);
    // With no audio file among the paths there is no empty cue, and the selection stays where it
    // was.
    project_ops::add_files_as_one_cue(*h, {"/m/notes.txt"}, false);
    EXPECT_EQ(cues().size(), 2u);
    EXPECT_EQ((*h).selected_index().peek(), 0u);

    // With false the new cue goes right behind the selected one, from 0 to 1, and becomes the
    // selection. With true, below, the cue goes to the end and the selection stays at 1.
    project_ops::add_files_as_one_cue(*h, {"/m/a.wav", "/m/notes.txt", "/m/b.flac"}, false);
    ASSERT_EQ(cues().size(), 3u);
    EXPECT_EQ(cues()[1].name, "New cue");
    EXPECT_EQ(cues()[1].tracks.size(), 2u);
    EXPECT_EQ((*h).selected_index().peek(), 1u);

    project_ops::add_files_as_one_cue(*h, {"/m/c.wav"}, true);
    EXPECT_EQ(cues().back().tracks.size(), 1u);
    EXPECT_EQ((*h).selected_index().peek(), 1u);
}

// A file added on its own is an import: its analysis request sets no flag, so the on-import
// normalize and trim settings decide. Only a file that came with an output choice (a multitrack
// recording) keeps its settings.
TEST_F(AddFiles, EachWayOfAddingAudioAsksForTheImportSettings) {
    struct Case {
        const char* way;
        std::function<void()> add;
        bool keep_settings;
    };
    const Case cases[] = {
        {"a cue per file (top bar, drop, DeZuVodo)", [&] { project_ops::add_files_as_cues(*h, {"/m/a.wav"}, std::nullopt); },
         false},
        {"one cue for the files (DeZuVodo)", [&] { project_ops::add_files_as_one_cue(*h, {"/m/a.wav"}, true); }, false},
        {"Edit Cue's New track from file", [&] { (void)state::append_audio_files(*h, "a", {"/m/a.wav"}); }, false},
        {"multitrack", [&] { h.run(project_ops::add_multitrack_files(*h, "a", {{"/m/a.wav", "out", "Main"}}, 0.5)); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        // Each way starts again from a single cue "a", which two of them look up by its id.
        h.set_cues({make_cue("a")});
        c.add();
        std::vector<std::string> flags;
        // Reading until the channel is empty also keeps the requests of one way from being counted
        // for the next.
        while (auto e = events.try_recv()) {
            const auto& change = std::get<TrackChangeEvent>(*e);
            flags.push_back(fmt::format("keep {} force {} normalize {} trim {}", change.keep_settings, change.force,
                                        change.normalize_loudness, change.trim_silence));
        }
        // The whole list is compared, so a second request for the same file would fail as well.
        EXPECT_EQ(flags, std::vector<std::string>{fmt::format("keep {} force false normalize false trim false", c.keep_settings)});
    }
}

// Mono and stereo files made by ffmpeg.
struct Multitrack : AddFiles {
    // This has to stay above the paths: members are initialized in the order of declaration, and
    // the paths are built from temp.path.
    TempFolder temp;
    fs::path mono = temp.path / "mono.wav";
    fs::path stereo = temp.path / "stereo.wav";
    fs::path broken = temp.path / "broken.wav";
    Multitrack() {
        // aevalsrc takes one expression per channel, divided by '|': "0" is silent mono, "0|0"
        // silent stereo. The single quotes keep the shell from reading that '|' as a pipe. At 8000
        // samples a second, 0.05 seconds make 400 samples.
        auto make = [](const fs::path& out, const char* layout) {
            std::string cmd = std::string("ffmpeg -nostdin -v error -y -f lavfi -i 'aevalsrc=") + layout +
                              ":s=8000:d=0.05' -c:a pcm_s16le '" + out.string() + "'";
            return std::system(cmd.c_str());
        };
        EXPECT_EQ(make(mono, "0"), 0);
        EXPECT_EQ(make(stereo, "0|0"), 0);
        // The unnamed stream is destroyed at the end of the statement, so the text is written and
        // the file closed before a test opens it.
        std::ofstream(broken) << "not audio";
        h.set_cues({make_cue("target")});
    }
    const std::vector<Output>& outputs() { return (*h).peek().project.outputs; }
};

TEST_F(Multitrack, NewOutputsByNameAndChannelCount) {
    (*h).project().update([](project::Project& p) {
        Output existing = new_output("Drums");
        // A fixed id, so that the track named dRUMS can be checked against it below.
        existing.id = "drums";
        p.outputs.push_back(existing);
    });
    // import_new_output asks for an output found or made by the name beside it. "fixed-id" is
    // taken over as the track's output as it stands, although the project has no output with that
    // id.
    std::vector<MultitrackTrackSpec> specs{
        {mono, std::string(project_ops::import_new_output), "Vocals"},
        {stereo, std::string(project_ops::import_new_output), "VOCALS"},
        {stereo, std::string(project_ops::import_new_output), "Keys"},
        {broken, std::string(project_ops::import_new_output), "Broken"},
        {mono, std::string(project_ops::import_new_output), "dRUMS"},
        {mono, "fixed-id", "Fixed"},
    };
    h.run(project_ops::add_multitrack_files(*h, "target", specs, 0.5));
    // Six files make three new outputs beside Drums: names are compared without regard to case, so
    // VOCALS shares Vocals and dRUMS takes Drums.
    ASSERT_EQ(outputs().size(), 4u);
    EXPECT_EQ(outputs()[1].name, "Vocals");
    // The first file of a name decides the layout. The stereo file that shares Vocals later does
    // not change it.
    EXPECT_EQ(outputs()[1].mix, OutputLayout::Mono);
    EXPECT_EQ(outputs()[2].name, "Keys");
    EXPECT_EQ(outputs()[2].mix, OutputLayout::Stereo);
    EXPECT_EQ(outputs()[3].name, "Broken");
    // The channels of broken.wav cannot be read, and its output is made in stereo.
    EXPECT_EQ(outputs()[3].mix, OutputLayout::Stereo);
    EXPECT_EQ((*h).peek().project.settings.defaultoutput, "");  // the project had an output

    const auto& tracks = cues()[0].tracks;
    ASSERT_EQ(tracks.size(), 6u);
    EXPECT_EQ(tracks[0].audio()->output, outputs()[1].id);
    EXPECT_EQ(tracks[1].audio()->output, outputs()[1].id);  // one output for both names
    // The track keeps the name as its file gave it, not as the shared output spells it.
    EXPECT_EQ(tracks[1].audio()->outputname, "VOCALS");
    EXPECT_EQ(tracks[4].audio()->output, "drums");
    EXPECT_EQ(tracks[5].audio()->output, "fixed-id");
    EXPECT_EQ(tracks[5].audio()->volume, 0.5);
}

TEST_F(Multitrack, FirstOutputIsTheDefaultAndFilesOpenOffTheUiThread) {
    std::mutex mutex;
    std::vector<std::thread::id> opened_on;
    // Calls the real count and notes the thread, so the layouts below still come from the files.
    auto counting = [&](const fs::path& p) {
        std::lock_guard lock(mutex);
        opened_on.push_back(std::this_thread::get_id());
        return project_ops::audio_file_channels(p);
    };
    std::vector<MultitrackTrackSpec> specs{{mono, std::string(project_ops::import_new_output), "Mono"},
                                           {stereo, std::string(project_ops::import_new_output), "Stereo"}};
    h.run(project_ops::add_multitrack_files(*h, "target", specs, 1.0, counting));
    ASSERT_EQ(outputs().size(), 2u);
    // The project had no outputs, so the first one made becomes the default.
    EXPECT_EQ((*h).peek().project.settings.defaultoutput, outputs()[0].id);
    EXPECT_EQ(outputs()[0].mix, OutputLayout::Mono);
    EXPECT_EQ(outputs()[1].mix, OutputLayout::Stereo);
    ASSERT_EQ(opened_on.size(), 2u);
    for (auto id : opened_on) EXPECT_NE(id, std::this_thread::get_id());

    // A cue that is gone takes no tracks; the outputs asked for are still made.
    h.set_cues({});
    h.run(project_ops::add_multitrack_files(*h, "target", {{mono, std::string(project_ops::import_new_output), "Late"}}, 1.0));
    EXPECT_EQ(outputs().size(), 3u);
}

// The list changes while the files' channel counts are read: the tracks go to the cue they were
// meant for, wherever it is now, and to no other cue when it is gone.
TEST_F(Multitrack, TracksFollowTheirCueThroughAListChangeWhileFilesOpen) {
    struct Case {
        const char* what;
        std::vector<const char*> after;  // cue ids once the count has begun
        const char* tracks;              // "id:track count" per cue at the end
    };
    const Case cases[] = {
        {"a cue inserted above", {"new", "target", "other"}, "new:0 target:1 other:0"},
        {"moved below another", {"other", "target"}, "other:0 target:1"},
        {"deleted", {"other"}, "other:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        h.set_cues({make_cue("target"), make_cue("other")});
        // The project is not reset between the cases, so the outputs add up. Each case names its
        // output after its own text, so exactly one is new each time.
        const std::size_t outputs_before = outputs().size();
        std::promise<void> go;
        // A shared_future can be copied, and so can the lambda that captures it. With a plain
        // future the lambda could only be moved.
        std::shared_future<void> released = go.get_future().share();
        std::atomic<bool> counting{false};
        // Holds the count open until the cue list has changed. The wait ends after ten seconds at
        // the latest, so a change that does not come fails the test instead of hanging it.
        auto count = [&counting, released](const fs::path& p) {
            counting = true;
            (void)released.wait_for(std::chrono::seconds(10));
            return project_ops::audio_file_channels(p);
        };
        // The coroutine reaches its captures through the lambda object, so the lambda is kept in a
        // variable that outlives the task.
        auto change = [&]() -> runtime::Task<void> {
            while (!counting) co_await runtime::sleep(std::chrono::milliseconds(10));
            std::vector<Cue> list;
            for (const char* id : c.after) list.push_back(make_cue(id));
            h.set_cues(std::move(list));
            // Only after the new list is in place. Released earlier, the count could finish first
            // and the tracks would go into the old list.
            go.set_value();
        };
        // Started before h.run, which comes back only when the files are added, and that in turn
        // waits for this change.
        auto changing = h.executor.spawn(change());
        h.run(project_ops::add_multitrack_files(*h, "target", {{mono, std::string(project_ops::import_new_output), c.what}},
                                                1.0, count));
        ASSERT_TRUE(counting) << "the files' channel counts were never read";
        std::string tracks;
        for (const auto& cue : cues()) tracks += (tracks.empty() ? "" : " ") + cue.id + ":" + std::to_string(cue.tracks.size());
        EXPECT_EQ(tracks, c.tracks);
        EXPECT_EQ(outputs().size(), outputs_before + 1) << "the output asked for is made, whatever became of the cue";
    }
}

}  // namespace
}  // namespace project_ops_test
