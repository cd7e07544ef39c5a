// The two "analysis" threads as the application's analysis task uses them: outcomes through
// one-shot channels, cache entries written even when nobody waits any more.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/analytics/analysis_threads.hpp"
#include "signals.hpp"
#include "support/recording_sink.hpp"

using namespace tolvane::engine;
using namespace tolvane::engine::analytics;
using analytics_test::TempFolder;
namespace fs = std::filesystem;

namespace {

// Polls for at most 2000 x 5 ms, about ten seconds. The ASSERT leaves only this helper, so a
// caller goes on after a failure.
void wait_for_threads() {
    for (int i = 0; i < 2000 && analysis_threads_running() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(analysis_threads_running(), 0u);
}

// Polls as long as wait_for_threads. An empty result means either that the channel closed without
// a value or, with a test failure added, that time ran out.
template <class T>
std::optional<T> wait(runtime::oneshot::Receiver<T>& receiver) {
    for (int i = 0; i < 2000; ++i) {
        bool closed = false;
        // The value is looked at before the closed flag, so an outcome sent just before the sender
        // went away is still returned.
        if (auto value = receiver.try_recv(&closed)) return value;
        if (closed) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "no outcome";
    return std::nullopt;
}

// root_ comes first because the other paths are built from it, and it is destroyed last. The
// threads are given a pointer to cache_, so no thread may outlive the fixture.
class Threads : public testing::Test {
protected:
    TempFolder root_{"analysis-threads"};
    fs::path audio_ = root_.path() / "tone.wav";
    cache::CacheFolder cache_{root_.path() / "analysis"};
    void SetUp() override {
        fs::create_directories(cache_.path());
        // A second of tone, then half a second at -90 dB, far below the -60 threshold the tests
        // pass, so the file has sound and a silent tail.
        const analytics_test::Segment tone[] = {{1.0, -20}, {0.5, -90}};
        analytics_test::write_float_wav(audio_, 48000, 2, analytics_test::sine_segments(48000, 2, tone));
    }
    // Runs before the members are destroyed, so the threads are done with the cache and the audio
    // file by then.
    void TearDown() override { wait_for_threads(); }
};

}  // namespace

TEST_F(Threads, LookupMissThenAnalysisThenLookupHit) {
    auto lookup = start_cache_lookup({audio_.string(), 10, false, false}, &cache_);
    ASSERT_TRUE(lookup);
    const auto miss = wait(*lookup);
    // Three things in turn: an outcome arrived, the lookup itself succeeded, and it found no
    // content. A miss still carries the fingerprint and checksums, which the analysis below is
    // given.
    ASSERT_TRUE(miss && *miss && !(*miss)->content);

    auto analysis = start_analysis_thread({audio_.string(), -60.0, (*miss)->fingerprint, (*miss)->sums, 10, {}, false}, &cache_);
    ASSERT_TRUE(analysis);
    auto outcome = wait(*analysis);
    const auto analysed = take_analysis_outcome(audio_.string(), std::move(outcome));
    ASSERT_TRUE(analysed);
    EXPECT_NEAR(analysed->source_info.loudness, -20.0, 1.0);  // the last gating blocks straddle the silence

    auto again = start_cache_lookup({audio_.string(), 10, false, false}, &cache_);
    const auto hit = wait(*again);
    ASSERT_TRUE(hit && *hit && (*hit)->content);
    // Compares the whole analysis, so each field must survive being written to the cache and read
    // back.
    EXPECT_EQ((*hit)->content->analysis, *analysed);
}

TEST_F(Threads, DroppedReceiversEndQuietlyAndTheEntryIsStillWritten) {
    test_support::RecordedLog log;
    // Computed here as well, because the name of the expected cache entry is built from the hash
    // and the file size, not from the path.
    const auto sums = file_checksum_and_hash(audio_);
    { auto dropped = start_analysis_thread({audio_.string(), -60.0, file_fingerprint(audio_), *sums, 10, {}, false}, &cache_); }
    { auto dropped = start_cache_lookup({audio_.string(), 10, false, false}, &cache_); }
    // Nobody holds a receiver any more, so this is the only way to know that the entry has been
    // written before looking for it.
    wait_for_threads();
    EXPECT_TRUE(fs::exists(cache_.path() / cache::content_entry_name(sums->hash, fs::file_size(audio_))));
    EXPECT_TRUE(log->lines().empty()) << log->lines().front().message;
}

TEST_F(Threads, FailuresAreReportedByTheRequester) {
    test_support::RecordedLog log;
    auto analysis = start_analysis_thread({(root_.path() / "gone.wav").string(), -60.0, std::nullopt, std::nullopt, 10, {}, false}, &cache_);
    // The warning names the path given here, not the full one the thread was started with.
    EXPECT_FALSE(take_analysis_outcome("gone.wav", wait(*analysis)));
    EXPECT_TRUE(log->contains(core::log::Level::Warn, "analysis failed path=gone.wav"));
    // An empty optional is what wait() returns for a channel that closed without a value.
    EXPECT_FALSE(take_analysis_outcome("lost.wav", std::nullopt)) << "a thread that ended without an outcome";
    EXPECT_TRUE(log->contains(core::log::Level::Warn, "analysis task panicked path=lost.wav"));
}

TEST_F(Threads, CachedAnalysisTakesTheCurrentPathAndThreshold) {
    AudioAnalysis cached;
    cached.source_info.extension = "wav";
    cached.source_info.frames = 4096;
    cached.source_info.loudness = -14.0;
    // Times the level 0.5 the blocks are 0.0005, 0.5, 0.005 and 0. At -30 dB, about 0.032, only
    // block 1 is sound: frames 1024 to 2048. At -70 dB, about 0.0003, blocks 0 to 2 are: frames 0
    // to 3072.
    cached.waveform = {{0.001f, 1.0f, 0.01f, 0.0f}, 1024, 0.5f, 48000};
    const auto applied = apply_cached_analysis(cached, "/moved/Take.FLAC", -30.0);
    EXPECT_EQ(applied.source_info.extension, "flac");
    EXPECT_EQ(applied.source_info.soundstart, core::Duration::from_secs_f64(1024 / 48000.0));
    EXPECT_EQ(applied.source_info.soundend, core::Duration::from_secs_f64(2048 / 48000.0));
    const auto lower = apply_cached_analysis(cached, "/moved/Take.FLAC", -70.0);
    EXPECT_EQ(lower.source_info.soundstart, core::Duration{});
    EXPECT_EQ(lower.source_info.soundend, core::Duration::from_secs_f64(3072 / 48000.0));
    // Puts the three fields that may change back to their cached values, so one comparison covers
    // all the others.
    auto rest = applied;
    rest.source_info.extension = cached.source_info.extension;
    rest.source_info.soundstart = cached.source_info.soundstart;
    rest.source_info.soundend = cached.source_info.soundend;
    EXPECT_EQ(rest, cached) << "nothing else changes";
}
