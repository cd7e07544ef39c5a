// Opening a track through the blocking pool: the prepared track comes back on the awaiting task's
// executor, a track that cannot play gives none, and a job that never ran is logged as a failure.
#include <gtest/gtest.h>

#include <unistd.h>

#include <future>
#include <thread>

#include "engine/playback/track_state_creation.hpp"
#include "log_capture.hpp"
#include "media.hpp"
#include "support/temp_folder.hpp"
#include "runtime/blocking_pool.hpp"
#include "runtime/executor.hpp"

namespace playback = tolvane::engine::playback;
namespace fs = std::filesystem;
using sources_test::LogCapture;

namespace {

// The fixture keeps its own reference to state_ next to those that travel with a request, so the
// tests can check both that the same object comes back and that nothing holds on to it later.
class TrackStateCreation : public testing::Test {
protected:
    void SetUp() override {
        // Frame n holds n % 1000 on the left and its negative on the right, so a decoded sample
        // tells its channel by sign and its place within a run of 1000 frames.
        sources_test::write_pcm16_wav(dir_.path / "tone.wav", 48000, 2, 48000,
                                [](std::uint32_t n, unsigned c) { return static_cast<int>(n % 1000) * (c == 0 ? 1 : -1); });
        state_ = std::make_shared<playback::TrackState>();
        state_->track_id = "track-a";
        state_->sample_rate = 48000;
        state_->volume = 0.5;
        state_->output_volume = 0.5;
    }

    playback::TrackOpenRequest request(const std::string& name, std::uint64_t first_sample = 0) {
        return {(dir_.path / name).string(), std::nullopt, core::Duration::from_secs(1), state_, first_sample, {}, {}};
    }

    // Awaits the open on `ex` (driven on this thread) and notes the thread the result arrived on.
    std::optional<playback::PreparedTrack> open(runtime::UiExecutor& ex, playback::TrackOpenRequest req,
                                                std::thread::id& resumed_on) {
        std::optional<playback::PreparedTrack> out;
        // Everything comes in as parameters, which live in the coroutine frame; captures would die
        // with the lambda object at the end of this statement. The references stay valid because
        // open() does not return before ex.run() does.
        auto handle = ex.spawn([](playback::TrackOpenRequest r, std::optional<playback::PreparedTrack>& o,
                                  std::thread::id& on, runtime::UiExecutor& e) -> runtime::Task<void> {
            o = co_await playback::spawn_track_state_creation(std::move(r));
            on = std::this_thread::get_id();
            e.stop();
        }(std::move(req), out, resumed_on, ex));
        ex.run();
        return out;
    }

    const test_support::TempFolder dir_;
    std::shared_ptr<playback::TrackState> state_;
};

TEST_F(TrackStateCreation, ThePreparedTrackArrivesOnTheAwaitingExecutor) {
    runtime::BlockingPool pool(2);
    runtime::UiExecutor ex;
    ex.set_blocking_pool(&pool);
    std::thread::id resumed_on;
    auto prepared = open(ex, request("tone.wav", 1200), resumed_on);
    EXPECT_EQ(resumed_on, std::this_thread::get_id());
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->track_state, state_);
    // 0.5 * 0.5 from the two volumes set in SetUp.
    EXPECT_DOUBLE_EQ(prepared->current_volume, 0.25);
    EXPECT_EQ(prepared->stop_fade_length, 256u);
    EXPECT_FALSE(prepared->stop_fade_remaining);
    EXPECT_EQ(prepared->channel_count, 2u);
    ASSERT_TRUE(prepared->feeder);
    // The job worked from copies: the output rate and first sample reached the file's seek.
    EXPECT_EQ(prepared->ring->available(), 48000u);
    // Frame 1200 holds 1200 % 1000 = 200. A request that lost its first sample would start at
    // frame 0 and give 0 here. Dividing by a power of two is exact in float, so plain equality
    // works.
    EXPECT_EQ(prepared->ring->at(0), 200.0f / 32768.0f);
    EXPECT_EQ(prepared->ring->at(1), -200.0f / 32768.0f);
}

TEST_F(TrackStateCreation, ATrackThatCannotOpenGivesNoneAndReleasesItsState) {
    runtime::BlockingPool pool(2);
    runtime::UiExecutor ex;
    ex.set_blocking_pool(&pool);
    LogCapture log;
    std::thread::id resumed_on;
    EXPECT_FALSE(open(ex, request("gone.wav"), resumed_on));
    EXPECT_EQ(resumed_on, std::this_thread::get_id());
    EXPECT_EQ(log.count("failed to open audio file"), 1u);
    // Tells a job that ran and failed from one that never ran, since both give an empty result.
    EXPECT_EQ(log.count("Failed to spawn blocking task for audio track state creation"), 0u);
    EXPECT_EQ(state_.use_count(), 1);
}

TEST_F(TrackStateCreation, AJobThePoolDroppedUnrunIsAFailure) {
    // One worker, held busy, so the open job waits in the queue until the pool shuts down.
    auto pool = std::make_unique<runtime::BlockingPool>(1);
    runtime::UiExecutor ex;
    ex.set_blocking_pool(pool.get());
    std::promise<void> started, release;
    auto released = release.get_future().share();
    pool->submit([&started, released] {
        started.set_value();
        released.wait();
    });
    // Without this wait the worker might not yet be inside the blocker when the open job is
    // queued.
    started.get_future().wait();

    LogCapture log;
    std::optional<playback::PreparedTrack> out;
    bool done = false;
    // The coroutine must reach its co_await before the shutdown below begins, so that the job is
    // already queued; ex.run() would start it too late.
    auto handle = ex.spawn_now([](playback::TrackOpenRequest r, std::optional<playback::PreparedTrack>& o, bool& d,
                                  std::promise<void>& rel, runtime::UiExecutor& e) -> runtime::Task<void> {
        o = co_await playback::spawn_track_state_creation(std::move(r));
        d = true;
        // The blocker is let go only after the await has returned, so the empty result cannot come
        // from the worker picking up the job late.
        rel.set_value();
        e.stop();
    }(request("tone.wav"), out, done, release, ex));
    // A reset() on this thread that waits for the busy worker would never end, because the worker
    // is released by the coroutine that ex.run() resumes here.
    std::thread shutdown([&pool] { pool.reset(); });
    ex.run();
    shutdown.join();
    // An empty out alone would also fit an await that never returned.
    EXPECT_TRUE(done);
    EXPECT_FALSE(out);
    EXPECT_EQ(log.count("Failed to spawn blocking task for audio track state creation"), 1u);
    EXPECT_EQ(state_.use_count(), 1);
}

}  // namespace
