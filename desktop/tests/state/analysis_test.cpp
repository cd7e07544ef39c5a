#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "analytics/signals.hpp"
#include "engine/state/analysis.hpp"
#include "engine/state/play_gate.hpp"
#include "engine/state/analysis_runner.hpp"
#include "engine/state/project_files.hpp"
#include "engine/tracks/file_sums.hpp"
#include "reactive/memo.hpp"
#include "all_cached_analysis.hpp"
#include "state_harness.hpp"
#include "support/bad_audio_files.hpp"
#include "support/read_file.hpp"

namespace state_test {
namespace {

using std::chrono::milliseconds;

// `cues` cues "c<n>" with one audio track "t<n>" each (no file).
std::vector<Cue> audio_cues(int cues) {
    std::vector<Cue> list;
    for (int i = 0; i < cues; ++i) {
        auto cue = make_cue("c" + std::to_string(i));
        Track t;
        t.id = "t" + std::to_string(i);
        t.kind = AudioTrack{};
        cue.tracks.push_back(t);
        list.push_back(cue);
    }
    return list;
}

struct Analyses : ::testing::Test {
    Harness h;
    std::atomic<int> working{0};
    std::atomic<int> most{0};
    std::atomic<int> calls{0};
    std::atomic<bool> named{true};
    // One step of work on a worker: checks its thread's name and how many work at once.
    void work_step() {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        if (std::string(name) != "analysis") named = false;
        int now = ++working;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {}
        std::this_thread::sleep_for(milliseconds(15));
        --working;
    }
    AnalysisRunner runner{
        *h, h.executor,
        AnalysisWork{[this](const analytics::cache::LookupRequest& r, runtime::oneshot::Sender<analytics::LookupOutcome> done) {
                         work_step();
                         analytics::cache::CacheLookupResult found;
                         found.sums.checksum = static_cast<std::uint32_t>(r.path.size());
                         done.send(found);
                     },
                     [this](const analytics::AnalysisRequest&, runtime::oneshot::Sender<analytics::AnalysisOutcome> done) {
                         ++calls;
                         work_step();
                         analytics::AudioAnalysis analysis;
                         analysis.source_info.loudness = -23.0;
                         done.send(analysis);
                     }}};

    Analyses() {
        (*h).services().start_analysis = [this](const TrackAnalysisStart& r) { runner.start(r); };
    }

    // A show of `cues` cues with one audio track each.
    void load(int cues) { h.set_cues(audio_cues(cues)); }
    void wait_until(const std::function<bool()>& done) {
        for (int i = 0; i < 4000 && !done(); ++i) {
            h.settle();
            std::this_thread::sleep_for(milliseconds(1));
        }
    }
};

TEST_F(Analyses, TenTracksNeverRunMoreThanTwoWorkersAndTheCountersReturnToZero) {
    load(10);
    for (int i = 0; i < 10; ++i) {
        start_track_analysis(*h, "c" + std::to_string(i), "t" + std::to_string(i), "/media/" + std::to_string(i) + ".wav",
                             AnalysisFlags{});
    }
    h.settle();
    EXPECT_EQ((*h).peek().analysis_count, 10u);
    EXPECT_EQ((*h).peek().project.cues[9].tracks[0].audio()->new_file_analysis_count, 1u);
    wait_until([&] { return (*h).peek().analysis_count == 0; });
    EXPECT_EQ((*h).peek().analysis_count, 0u);
    EXPECT_EQ(calls.load(), 10);
    EXPECT_LE(most.load(), 2);
    EXPECT_TRUE(named.load());
    for (const auto& cue : (*h).peek().project.cues) {
        EXPECT_EQ(cue.analysis_count, 0u);
        EXPECT_EQ(cue.tracks[0].audio()->analysis_count, 0u);
        ASSERT_TRUE(cue.tracks[0].audio()->sourceinfo);
        EXPECT_EQ(cue.tracks[0].audio()->sourceinfo->loudness, -23.0);
    }
}

// A file whose content changed under the show holds its cues back: its analysis starts at once,
// ahead of a show's worth of background analyses, and its counts (the GO's refusal) end with it.
TEST_F(Analyses, AChangedFileIsAnalysedAheadOfTheBackgroundQueue) {
    load(10);
    for (int i = 0; i < 9; ++i) {
        start_track_analysis(*h, "c" + std::to_string(i), "t" + std::to_string(i), "/media/" + std::to_string(i) + ".wav",
                             AnalysisFlags{});
    }
    (*h).cue(9).update([](Cue& c) { c.tracks[0].audio()->path = "/media/changed.wav"; });
    ASSERT_TRUE(analyse_changed_file(*h, 9, 0));
    h.settle();
    EXPECT_EQ((*h).peek().project.cues[9].tracks[0].audio()->changed_file_analysis_count, 1u);
    const auto& cues = (*h).peek().project.cues;
    wait_until([&] { return cues[9].tracks[0].audio()->sourceinfo.has_value(); });
    ASSERT_TRUE(cues[9].tracks[0].audio()->sourceinfo) << "the changed file was never analysed";
    const auto done = std::count_if(cues.begin(), cues.begin() + 9, [](const Cue& c) { return c.tracks[0].audio()->sourceinfo.has_value(); });
    EXPECT_LE(done, 4) << "the changed file waited behind the background analyses";
    EXPECT_EQ(cues[9].tracks[0].audio()->analysis_count, 0u);
    EXPECT_EQ(cues[9].tracks[0].audio()->new_file_analysis_count, 0u);
    EXPECT_EQ(cues[9].tracks[0].audio()->changed_file_analysis_count, 0u);
    wait_until([&] { return (*h).peek().analysis_count == 0; });
}

TEST_F(Analyses, ANewProjectDropsTheRequestsThatStillWait) {
    load(6);
    for (int i = 0; i < 6; ++i) {
        start_track_analysis(*h, "c" + std::to_string(i), "t" + std::to_string(i), "/m/" + std::to_string(i), {});
    }
    h.settle();
    h.run(new_project(*h));
    load(6);  // the new show has cues with the same ids
    wait_until([&] { return (*h).peek().analysis_count == 0; });
    EXPECT_EQ((*h).peek().analysis_count, 0u);
    EXPECT_LE(calls.load(), 2) << "only the two that held a permit went on to the analysis";
    for (const auto& cue : (*h).peek().project.cues) {
        EXPECT_EQ(cue.analysis_count, 0u) << "the old project's requests do not count down new cues";
        EXPECT_FALSE(cue.tracks[0].audio()->sourceinfo);
    }
}

TEST_F(Analyses, ARequestForAReplacedProjectIsNeverCounted) {
    load(1);
    TrackAnalysisStart stale{"c0", "t0", "/m/x", true, false, false, false, true, 0, 99};
    runner.start(stale);
    h.settle();
    EXPECT_EQ((*h).peek().analysis_count, 0u);
    EXPECT_EQ((*h).peek().project.cues[0].analysis_count, 0u);
    EXPECT_EQ(calls.load(), 0);
}

// A show replaced while one of its files is analysed: the first request of the new show cancels
// the analysis under way for the old one, which ends at once instead of running to its end.
TEST(AnalysisCancel, ANewShowCancelsTheOldShowsAnalysesUnderWay) {
    Harness h;
    std::atomic<int> started{0};
    std::atomic<int> cancelled{0};
    AnalysisWork work{[](const analytics::cache::LookupRequest&, runtime::oneshot::Sender<analytics::LookupOutcome> done) {
                          done.send(analytics::cache::CacheLookupResult{});
                      },
                      [&](const analytics::AnalysisRequest& r, runtime::oneshot::Sender<analytics::AnalysisOutcome> done) {
                          ++started;
                          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                          while (!r.cancelled->load() && std::chrono::steady_clock::now() < deadline) {
                              std::this_thread::sleep_for(milliseconds(1));
                          }
                          if (r.cancelled->load()) ++cancelled;
                          done.send(core::unexpected(analytics::AnalysisError{analytics::AnalysisError::Kind::Cancelled, r.path}));
                      }};
    AnalysisRunner runner(*h, h.executor, std::move(work));
    (*h).services().start_analysis = [&](const TrackAnalysisStart& r) { runner.start(r); };
    const auto one_track_show = [&] {
        auto cue = make_cue("c");
        Track t;
        t.id = "t";
        t.kind = AudioTrack{};
        cue.tracks.push_back(t);
        h.set_cues({cue});
    };
    const auto wait_for = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            h.settle();
            std::this_thread::sleep_for(milliseconds(1));
        }
    };
    one_track_show();
    start_track_analysis(*h, "c", "t", "/old/take.wav", {});
    wait_for([&] { return started.load() == 1; });
    ASSERT_EQ(started.load(), 1) << "the old show's analysis began";
    h.run(new_project(*h));
    one_track_show();
    start_track_analysis(*h, "c", "t", "/new/take.wav", {});
    wait_for([&] { return cancelled.load() == 1; });
    EXPECT_EQ(cancelled.load(), 1) << "the old show's analysis was cancelled";
    wait_for([&] { return started.load() == 2; });
    EXPECT_EQ(started.load(), 2) << "the new show's analysis runs";
}

// A show's requests with every file in the cache: the counts of all of them are one change for a
// reader of the cue list, and each result with the end of its count is one more. A change per
// write would be 1 + 3 per track at the start and 5 per result.
TEST(AnalysisBatches, AShowsStartIsOneChangeAndEachCachedResultOne) {
    Harness h;
    AnalysisRunner runner(*h, h.executor, all_cached_analysis());
    (*h).services().start_analysis = [&](const TrackAnalysisStart& r) { runner.start(r); };
    constexpr int tracks = 20;
    std::vector<Cue> list = audio_cues(tracks);
    for (std::size_t i = 0; i < list.size(); ++i) list[i].tracks[0].audio()->path = "/m/" + std::to_string(i) + ".wav";
    h.set_cues(list);
    int changes = 0;
    reactive::Memo<int> cue_list([&] {
        (*h).cues().with([](const std::vector<Cue>&) {});
        (void)(*h).field(&GlobalStore::analysis_count, StoreField::analysis_count).read();
        return ++changes;
    });
    start_installed_project_analyses(*h);
    EXPECT_EQ(changes, 2) << "the start of every request is one change";
    EXPECT_EQ((*h).peek().analysis_count, static_cast<std::uint64_t>(tracks));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((*h).peek().analysis_count != 0 && std::chrono::steady_clock::now() < deadline) {
        h.settle();
        std::this_thread::sleep_for(milliseconds(1));
    }
    ASSERT_EQ((*h).peek().analysis_count, 0u) << "waited for every request to end";
    EXPECT_EQ(changes, 2 + tracks);
    for (const auto& cue : (*h).peek().project.cues) {
        EXPECT_EQ(cue.analysis_count, 0u);
        ASSERT_TRUE(cue.tracks[0].audio()->sourceinfo);
        EXPECT_EQ(cue.tracks[0].audio()->sourceinfo->loudness, -20.0);
        EXPECT_EQ(cue.tracks[0].audio()->checksum, 7u);
    }
}

// A show whose thousands of tracks play a few files: the requests made together share a lookup per
// file when the cache has it (two at most, when a second permit asks while the first still looks,
// but never one per track). A miss is not shared (each goes on to be analysed and stored), a
// forced request looks for itself, and a request made after a lookup began looks again.
TEST(AnalysisLookups, RequestsMadeTogetherShareACacheHitPerFile) {
    struct Case {
        const char* what;
        bool hit;
        bool force;
        int fewest_lookups;
        int most_lookups;
        int analyses;
    };
    constexpr int tracks = 12;
    constexpr int files = 3;
    for (const Case& c : {Case{"hits", true, false, files, 2 * files, 0}, Case{"misses", false, false, tracks, tracks, tracks},
                          Case{"forced", true, true, tracks, tracks, tracks}}) {
        SCOPED_TRACE(c.what);
        Harness h;
        std::atomic<int> lookups{0};
        std::atomic<int> analyses{0};
        AnalysisWork work{[&](const analytics::cache::LookupRequest& r, runtime::oneshot::Sender<analytics::LookupOutcome> done) {
                              ++lookups;
                              analytics::cache::CacheLookupResult found;
                              found.sums.checksum = static_cast<std::uint32_t>(r.path.back());
                              if (c.hit && !r.force) {
                                  found.content.emplace();
                                  found.content->analysis.source_info.loudness = -20.0;
                              }
                              done.send(found);
                          },
                          [&](const analytics::AnalysisRequest&, runtime::oneshot::Sender<analytics::AnalysisOutcome> done) {
                              ++analyses;
                              analytics::AudioAnalysis analysis;
                              analysis.source_info.loudness = -20.0;
                              done.send(analysis);
                          }};
        AnalysisRunner runner(*h, h.executor, std::move(work));
        (*h).services().start_analysis = [&](const TrackAnalysisStart& r) { runner.start(r); };
        h.set_cues(audio_cues(tracks));
        const auto path = [](int i) { return "/m/take-" + std::to_string(i % files); };
        const auto wait_for_the_end = [&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while ((*h).peek().analysis_count != 0 && std::chrono::steady_clock::now() < deadline) {
                h.settle();
                std::this_thread::sleep_for(milliseconds(1));
            }
            ASSERT_EQ((*h).peek().analysis_count, 0u) << "waited for every request to end";
        };
        for (int i = 0; i < tracks; ++i) {
            start_track_analysis(*h, "c" + std::to_string(i), "t" + std::to_string(i), path(i), AnalysisFlags{true, c.force});
        }
        wait_for_the_end();
        const int looked = lookups.load();
        EXPECT_GE(looked, c.fewest_lookups);
        EXPECT_LE(looked, c.most_lookups);
        EXPECT_EQ(analyses.load(), c.analyses);
        const auto& cues = (*h).peek().project.cues;
        for (int i = 0; i < tracks; ++i) {
            const AudioTrack& track = *cues[static_cast<std::size_t>(i)].tracks[0].audio();
            ASSERT_TRUE(track.sourceinfo) << i;
            EXPECT_EQ(track.sourceinfo->loudness, -20.0) << i;
            EXPECT_EQ(track.checksum, static_cast<std::uint32_t>(path(i).back())) << i << ": its own file's sums";
        }

        start_track_analysis(*h, "c0", "t0", path(0), AnalysisFlags{true, c.force});
        wait_for_the_end();
        EXPECT_EQ(lookups.load(), looked + 1) << "a request made after the lookups looks again";
    }
}

// Requests remember where their cue stood. When cues move before a request runs, it still counts
// itself, and its result lands, on its own cue: the id decides, the position only comes first.
TEST_F(Analyses, RequestsFindTheirCuesAfterTheCuesMoved) {
    load(4);
    start_installed_project_analyses(*h);
    auto moved = (*h).peek().project.cues;
    std::reverse(moved.begin(), moved.end());
    moved.insert(moved.begin(), make_cue("new"));
    h.set_cues(moved);
    h.settle();
    const auto& cues = (*h).peek().project.cues;
    EXPECT_EQ(cues[0].analysis_count, 0u);
    for (std::size_t c = 1; c < cues.size(); ++c) EXPECT_EQ(cues[c].analysis_count, 1u) << cues[c].id;
    wait_until([&] { return (*h).peek().analysis_count == 0; });
    for (const auto& cue : (*h).peek().project.cues) {
        EXPECT_EQ(cue.analysis_count, 0u) << cue.id;
        if (cue.id == "new") continue;
        ASSERT_TRUE(cue.tracks[0].audio()->sourceinfo) << cue.id;
        EXPECT_EQ(cue.tracks[0].audio()->analysis_count, 0u) << cue.id;
    }
}

TEST_F(Analyses, TrackChangesOnlyReachAudioTracksThatExist) {
    load(1);
    apply_track_change(*h, TrackChangeEvent{"gone", "t0", "/m/new"});
    apply_track_change(*h, TrackChangeEvent{"c0", "t0", "/m/new"});
    EXPECT_EQ((*h).peek().project.cues[0].tracks[0].audio()->path, "/m/new");
    wait_until([&] { return (*h).peek().analysis_count == 0 && calls.load() == 1; });
    EXPECT_EQ(calls.load(), 1);
}

// A real file through the analysis workers and a cache folder of the test's own: the results
// land in the track and in the cache, and a second track of the same file is served from the
// cache without another analysis.
TEST(AnalysisOfAFile, EndsInTheTrackAndInTheCache) {
    Harness h;
    analytics_test::TempFolder folder("state-analysis");
    const auto wav = folder.path() / "tone.wav";
    const analytics_test::Segment segments[] = {{0.5, -400.0}, {1.0, -20.0}};
    analytics_test::write_float_wav(wav, 48000, 2, analytics_test::sine_segments(48000, 2, segments));
    std::filesystem::create_directories(folder.path() / "cache");
    analytics::cache::CacheFolder cache(folder.path() / "cache");
    std::atomic<int> analyses{0};
    AnalysisWork work = cached_analysis_work(&cache);
    work.analyse = [inner = work.analyse, &analyses](const analytics::AnalysisRequest& r,
                                                     runtime::oneshot::Sender<analytics::AnalysisOutcome> done) {
        ++analyses;
        inner(r, std::move(done));
    };
    AnalysisRunner runner(*h, h.executor, std::move(work));
    (*h).services().start_analysis = [&](const TrackAnalysisStart& r) { runner.start(r); };
    auto cue = make_cue("c");
    for (const char* id : {"t1", "t2"}) {
        Track t;
        t.id = id;
        t.kind = AudioTrack{};
        cue.tracks.push_back(t);
    }
    h.set_cues({cue});
    auto track = [&](std::size_t i) -> const AudioTrack& { return *(*h).peek().project.cues[0].tracks[i].audio(); };
    auto wait_for = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 20000 && !done(); ++i) {
            h.settle();
            std::this_thread::sleep_for(milliseconds(1));
        }
    };

    start_track_analysis(*h, "c", "t1", wav.string(), {});
    h.settle();
    EXPECT_EQ((*h).peek().analysis_count, 1u);
    wait_for([&] { return (*h).peek().analysis_count == 0; });
    ASSERT_TRUE(track(0).sourceinfo);
    const SourceInfo& info = *track(0).sourceinfo;
    EXPECT_EQ(info.channels, 2u);
    EXPECT_EQ(info.samplerate, 48000u);
    EXPECT_EQ(info.frames, 72000u);
    EXPECT_NEAR(info.soundstart.as_secs_f64(), 0.5, 0.03);
    EXPECT_EQ(info.extension, "wav");
    ASSERT_TRUE(track(0).peaks);
    EXPECT_FALSE(track(0).peaks->peaks.empty());
    const auto sums = file_checksum_and_hash(wav);
    ASSERT_TRUE(sums);
    EXPECT_EQ(track(0).checksum, sums->checksum);
    EXPECT_EQ(analyses.load(), 1);
    bool content_entry = false;
    for (const auto& entry : std::filesystem::directory_iterator(cache.path())) {
        if (entry.path().filename().string().starts_with("c-")) content_entry = true;
    }
    EXPECT_TRUE(content_entry) << "the analysis was stored in the cache";

    start_track_analysis(*h, "c", "t2", wav.string(), {});
    h.settle();
    wait_for([&] { return (*h).peek().analysis_count == 0; });
    EXPECT_EQ(analyses.load(), 1) << "the second track came from the cache";
    ASSERT_TRUE(track(1).sourceinfo);
    EXPECT_EQ(*track(1).sourceinfo, info);
    ASSERT_TRUE(track(1).peaks);
    EXPECT_EQ(track(1).peaks->peaks, track(0).peaks->peaks);
    EXPECT_EQ(track(1).checksum, sums->checksum);
}

// The real workers on files that cannot be analysed (made by the test, a FIFO among them): every
// request ends, so the "Analyzing" count returns to zero and a GO of the cue is no longer refused
// as still under analysis.
TEST(AnalysisOfAFile, FilesThatCannotBeAnalysedEndTheirRequests) {
    Harness h;
    analytics_test::TempFolder folder("state-bad-analysis");
    std::filesystem::create_directories(folder.path() / "cache");
    analytics::cache::CacheFolder cache(folder.path() / "cache");
    AnalysisRunner runner(*h, h.executor, cached_analysis_work(&cache));
    (*h).services().start_analysis = [&](const TrackAnalysisStart& r) { runner.start(r); };
    const auto bad = test_support::make_bad_audio_files(folder.path());
    auto cue = make_cue("c");
    for (std::size_t i = 0; i < bad.size(); ++i) {
        if (bad[i].path == "/dev/zero") continue;  // an endless read would outlive a failed test
        Track t;
        t.id = "t" + std::to_string(i);
        t.name = bad[i].name;
        AudioTrack audio;
        audio.path = bad[i].path.string();
        t.kind = audio;
        cue.tracks.push_back(t);
    }
    h.set_cues({cue});
    start_installed_project_analyses(*h);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        h.settle();
        std::this_thread::sleep_for(milliseconds(1));
    } while ((*h).peek().analysis_count != 0 && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ((*h).peek().analysis_count, 0u) << "every request ended";
    EXPECT_FALSE(cue_under_analysis((*h).peek().project.cues[0]));
    // Releases a lookup still waiting for a writer, so the runner can join its thread.
    for (int i = 0; i < 100 && (*h).peek().analysis_count != 0; ++i) {
        const int writer = ::open((folder.path() / "fifo.wav").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
        h.settle();
        std::this_thread::sleep_for(milliseconds(10));
    }
}

// A file whose frames are damaged is told when its analysis decodes it, once for the file however
// many of its frames are damaged; the second track of the file, served from the cache, and a
// sound file tell nothing.
TEST(AnalysisOfAFile, ADamagedFileIsToldOnceWithWhatItsDecodeMet) {
    Harness h;
    analytics_test::TempFolder folder("state-damaged-analysis");
    const auto sound = folder.path() / "sound.flac";
    const auto damaged = folder.path() / "damaged.flac";
    const std::string make = "ffmpeg -nostdin -loglevel error -f lavfi -i "
                             "'aevalsrc=0.5*sin(2*PI*440*t)+0.02*random(0):s=44100:d=5' -y " + sound.string();
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    std::string bytes = test_support::read_file(sound);
    for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 40000; i += 4000) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    std::ofstream(damaged, std::ios::binary) << bytes;
    std::filesystem::create_directories(folder.path() / "cache");
    analytics::cache::CacheFolder cache(folder.path() / "cache");
    AnalysisRunner runner(*h, h.executor, cached_analysis_work(&cache));
    (*h).services().start_analysis = [&](const TrackAnalysisStart& r) { runner.start(r); };
    auto cue = make_cue("c");
    cue.name = "Intro";
    for (const char* id : {"sound", "first", "second"}) {
        Track t;
        t.id = id;
        t.name = id;
        t.kind = AudioTrack{};
        cue.tracks.push_back(t);
    }
    h.set_cues({cue});
    for (const auto& [id, path] : {std::pair{"sound", sound}, {"first", damaged}, {"second", damaged}}) {
        start_track_analysis(*h, "c", id, path.string(), {});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            h.settle();
            std::this_thread::sleep_for(milliseconds(1));
        } while ((*h).peek().analysis_count != 0 && std::chrono::steady_clock::now() < deadline);
        ASSERT_EQ((*h).peek().analysis_count, 0u) << "the analysis of " << id << " ended";
    }
    std::vector<std::string> told;
    for (const auto& n : (*h).peek().notifications) told.push_back(n.text);
    EXPECT_EQ(told, std::vector<std::string>{"Damaged audio file \"damaged.flac\": 4 damaged frames (first in cue 000 Intro)"});
}

}  // namespace
}  // namespace state_test
