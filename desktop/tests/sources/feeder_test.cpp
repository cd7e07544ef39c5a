// Feeding track rings: pending samples, end of stream, clicks, rate conversion, underrun reports,
// fault containment and the feeder thread's life.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include <stdexcept>
#include <thread>

#include "engine/eq.hpp"
#include "engine/playback/dropout_counters.hpp"
#include "engine/playback/feeder.hpp"
#include "engine/playback/media_source.hpp"
#include "log_capture.hpp"
#include "media.hpp"
#include "platform/realtime_priority.hpp"

namespace playback = tolvane::engine::playback;
using sources_test::LogCapture;
using sources_test::media;

namespace {

std::vector<float> drain_ring(playback::SampleRing& ring) {
    std::vector<float> out(ring.available());
    ring.pop(out);
    return out;
}

playback::TrackFeeder file_job(const char* name, std::uint64_t ring_size, std::optional<playback::Resampler> resampler = {}) {
    auto reader = playback::open_audio_reader(media(name));
    EXPECT_TRUE(reader);
    return playback::TrackFeeder("track-1", std::move(*reader), std::move(resampler),
                                 std::make_shared<playback::SampleRing>(ring_size));
}

std::vector<float> whole_file(const char* name) {
    auto reader = playback::open_audio_reader(media(name));
    return sources_test::decode_rest(*reader);
}

TEST(Feeder, AFullRingLeavesTheRestPendingAndEndsOnlyWhenEverythingIsIn) {
    const auto expected = whole_file("pcm16.wav");
    auto job = file_job("pcm16.wav", 1000);  // 1024 samples
    std::vector<float> played;
    for (int round = 0; round < 1000 && !job.ring->producer_done; ++round) {
        playback::feed_track(job, 3000);
        EXPECT_EQ(job.ring->available(), std::min<std::uint64_t>(1024, expected.size() - played.size()));
        // The ended flag comes only with the last sample.
        if (job.ring->producer_done) {
            EXPECT_EQ(job.pending_count(), 0u);
            EXPECT_EQ(job.ring->written.load(), expected.size());
        }
        const auto out = drain_ring(*job.ring);
        played.insert(played.end(), out.begin(), out.end());
    }
    EXPECT_TRUE(job.done);
    EXPECT_EQ(played, expected);
}

TEST(Feeder, TheBudgetLimitsWhatGoesIntoTheRing) {
    auto job = file_job("pcm16.wav", 1 << 20);
    playback::feed_track(job, 500);
    EXPECT_EQ(job.ring->available(), 500u);
    EXPECT_GT(job.pending_count(), 0u);  // the rest of the decoded block waits
    playback::feed_track(job, 500);
    const auto expected = whole_file("pcm16.wav");
    EXPECT_EQ(drain_ring(*job.ring), std::vector<float>(expected.begin(), expected.begin() + 1000));
}

TEST(Feeder, ClicksComeInPiecesOnTheBeatWithTheAccentOnTheBar) {
    playback::ClickSource click;
    click.normal_click = {0.5f, 0.25f};
    click.accent_click = {1.0f, 0.75f};
    click.samples_per_beat = 1000.4;
    click.total = 10000;
    click.beats_per_bar = 3;
    playback::TrackFeeder job("click", click, std::nullopt, std::make_shared<playback::SampleRing>(1 << 15));
    // 4096, 4096 and 1808 samples, then done.
    for (const std::uint64_t written : {4096u, 8192u, 10000u}) {
        playback::feed_track(job, 4096);
        EXPECT_EQ(job.ring->written.load(), written);
    }
    EXPECT_TRUE(job.done);
    EXPECT_TRUE(job.ring->producer_done);
    const auto out = drain_ring(*job.ring);
    ASSERT_EQ(out.size(), 10000u);
    EXPECT_EQ(out[0], 1.0f);     // beat 0: accent
    EXPECT_EQ(out[1], 0.75f);
    EXPECT_EQ(out[2], 0.0f);     // past the end of the sound
    EXPECT_EQ(out[1000], 0.5f);  // beat 1 starts at round(1000.4)
    EXPECT_EQ(out[2001], 0.5f);  // beat 2 at round(2000.8)
    EXPECT_EQ(out[2000], 0.0f);
    EXPECT_EQ(out[3001], 1.0f);  // beat 3 opens the next bar at round(3001.2): accent, first sample kept
    float sum = 0;
    for (const float v : out) sum += v;
    EXPECT_FLOAT_EQ(sum, 4 * 1.75f + 6 * 0.75f);  // 10 beats, 4 of them accents
}

TEST(Feeder, ConvertingA441FileTo48KeepsFrequencyLevelAndTail) {
    auto resampler = playback::create_resampler(1, 44100, 48000);
    ASSERT_TRUE(resampler) << resampler.error();
    auto job = file_job("mono_1k.wav", 1 << 17, std::move(*resampler));
    playback::feed_track(job, 1 << 17);
    ASSERT_TRUE(job.ring->producer_done);
    const auto out = drain_ring(*job.ring);
    // 1 s of audio stays 1 s: the converter's tail was flushed into the ring.
    EXPECT_NEAR(static_cast<double>(out.size()), 48000.0, 4.0);
    // Measured at 48 kHz, a 1 kHz tone at the same level, and nothing else.
    double in_phase = 0, quadrature = 0, energy = 0;
    const std::size_t from = 2000, to = 46000;
    for (std::size_t n = from; n < to; ++n) {
        const double angle = 2 * std::numbers::pi * 1000.0 * static_cast<double>(n) / 48000.0;
        in_phase += out[n] * std::sin(angle);
        quadrature += out[n] * std::cos(angle);
        energy += out[n] * out[n];
    }
    const double count = static_cast<double>(to - from);
    const double amplitude = 2 * std::hypot(in_phase, quadrature) / count;
    EXPECT_NEAR(amplitude, 0.5, 0.005);
    EXPECT_NEAR(energy / count, amplitude * amplitude / 2, 1e-4);  // all the energy is in the tone
}

TEST(Feeder, ConverterRatiosBeyond256AreRefused) {
    const auto refused = playback::create_resampler(2, 4000, 1536000);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "SRC ratio outside [1/256, 256] range.");
    EXPECT_FALSE(playback::create_resampler(0, 44100, 48000));
    EXPECT_TRUE(playback::create_resampler(2, 48000, 48000 * 256));
}

TEST(Feeder, NewUnderrunEpisodesAreReportedOnceAndCountedForTheDevice) {
    auto job = file_job("pcm16.wav", 1 << 17);
    playback::FeederPass pass;
    pass.chunk_frames = 100;
    pass.device_name = "underrun-test-device";
    const auto before = playback::read_dropout_counters(pass.device_name).disk;
    LogCapture log;
    job.ring->episodes = 3;
    job.ring->missed_samples = 700;
    EXPECT_TRUE(playback::refill_track_ring(pass, job));
    EXPECT_TRUE(playback::refill_track_ring(pass, job));
    const auto warnings = log.records("audio ring underrun: playback gap, decode/disk too slow");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(LogCapture::field(warnings[0], "episodes"), "3");
    EXPECT_EQ(LogCapture::field(warnings[0], "missed_samples"), "700");
    EXPECT_EQ(LogCapture::field(warnings[0], "track"), "track-1");
    EXPECT_EQ(playback::read_dropout_counters(pass.device_name).disk, before + 3);
    EXPECT_TRUE(pass.more_work);  // the ring still has room and the file has more
    EXPECT_EQ(job.ring->written.load(), 400u);  // one chunk per refill, times the channels
}

TEST(Feeder, AStoppedTrackIsDroppedWithoutFurtherReads) {
    auto job = file_job("pcm16.wav", 1 << 17);
    job.ring->abandoned = true;
    playback::FeederPass pass;
    EXPECT_FALSE(playback::refill_track_ring(pass, job));
    EXPECT_EQ(job.ring->written.load(), 0u);
    EXPECT_FALSE(pass.more_work);
}

// The mixer counts an underrun and then ends the track (its stop fade ran out, or its end came)
// before the feeder's next look: the gap was heard, so it still counts.
TEST(Feeder, UnderrunsOfATrackThatEndedBeforeTheFeederLookedStillCount) {
    auto job = file_job("pcm16.wav", 1 << 17);
    playback::FeederPass pass;
    pass.device_name = "ended-underrun-test-device";
    const auto before = playback::read_dropout_counters(pass.device_name).disk;
    LogCapture log;
    job.ring->episodes = 2;
    job.ring->abandoned = true;
    EXPECT_FALSE(playback::refill_track_ring(pass, job));
    EXPECT_EQ(log.records("audio ring underrun: playback gap, decode/disk too slow").size(), 1u);
    EXPECT_EQ(playback::read_dropout_counters(pass.device_name).disk, before + 2);
}

class FaultingDecoder final : public playback::Decoder {
public:
    int decode(const AVPacket*, std::vector<float>&) override { throw std::runtime_error("decoder fault"); }
    void drain(std::vector<float>&) override {}
    void reset() override {}
    std::uint32_t decoded_channels() const override { return 2; }
    std::uint32_t decoded_sample_rate() const override { return 44100; }
    std::string error_text(int) const override { return {}; }
};

TEST(Feeder, AFaultInTheDecodingCodeEndsOnlyThatTrack) {
    auto broken = file_job("pcm16.wav", 1 << 17);
    auto& reader = std::get<playback::AudioReader>(broken.source);
    reader.decoder = std::make_unique<FaultingDecoder>();
    reader.pending = false;  // the block the open read ahead goes too: the next read decodes
    auto healthy = file_job("pcm16.wav", 1 << 17);
    playback::FeederPass pass;
    pass.chunk_frames = 1000;
    LogCapture log;
    EXPECT_TRUE(playback::refill_track_ring(pass, broken));
    EXPECT_TRUE(playback::refill_track_ring(pass, healthy));
    const auto errors = log.records("audio decoder panicked; ending track early");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].level, core::log::Level::Error);
    EXPECT_TRUE(broken.done);
    EXPECT_TRUE(broken.ring->producer_done);
    EXPECT_EQ(broken.pending_count(), 0u);
    EXPECT_EQ(healthy.ring->written.load(), 2000u);
    EXPECT_FALSE(healthy.ring->producer_done);
}

template <class F>
bool eventually(F condition) {
    for (int i = 0; i < 400; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

TEST(FeederThread, FillsRingsFreesRetiredObjectsAndEndsWithItsSender) {
    auto handles = playback::spawn_audio_feeder("thread-test-device", 48000);
    ASSERT_TRUE(handles);
    auto ring = std::make_shared<playback::SampleRing>(1 << 14);
    playback::ClickSource click;
    click.normal_click = {0.5f};
    click.samples_per_beat = 100;
    click.total = 10000;
    ASSERT_TRUE(handles->jobs->send(std::make_unique<playback::TrackFeeder>("click", click, std::nullopt, ring)));
    EXPECT_TRUE(eventually([&] { return ring->producer_done.load(); }));
    EXPECT_EQ(ring->written.load(), 10000u);

    auto retired = std::make_shared<const tolvane::engine::Equalizer>();
    std::weak_ptr<const tolvane::engine::Equalizer> watch = retired;
    playback::RetiredObject object{std::make_unique<playback::LiveSlot<tolvane::engine::Equalizer>::Box>(
        playback::LiveSlot<tolvane::engine::Equalizer>::Box{std::move(retired)})};
    ASSERT_TRUE(handles->retire->try_push(std::move(object)));
    EXPECT_TRUE(eventually([&] { return watch.expired(); }));

    // A stopped track leaves the thread's list: its ring is released by the thread.
    ring->abandoned = true;
    EXPECT_TRUE(eventually([&] { return ring.use_count() == 1; }));

    const std::weak_ptr<playback::RetireQueue> queue = handles->retire;
    handles.reset();  // drops the sender: the thread ends at its next wake-up
    EXPECT_TRUE(eventually([&] { return queue.expired(); }));
}

}  // namespace

namespace {

// The scheduling policy and priority of this process's threads whose name starts with `prefix`.
std::vector<std::pair<int, int>> scheduling_of(std::string_view prefix) {
    std::vector<std::pair<int, int>> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
        std::string name;
        std::getline(std::ifstream(it->path() / "comm"), name);
        if (!name.starts_with(prefix)) continue;
        const int tid = std::stoi(it->path().filename().string());
        sched_param param{};
        if (::sched_getparam(tid, &param) == 0) found.emplace_back(::sched_getscheduler(tid), param.sched_priority);
    }
    return found;
}

// Where the system grants real time, the feeder holds it below the audio callback's priority, and
// a program the desk starts does not inherit it.
TEST(FeederThread, RunsRealTimeWhereTheSystemGrantsIt) {
    bool grantable = false;
    std::thread([&] { grantable = static_cast<bool>(platform::enter_realtime_mode(1, "probe", false)); }).join();
    if (!grantable) GTEST_SKIP() << "this machine grants no real time without rtkit";
    auto handles = playback::spawn_audio_feeder("realtime-test-device", 48000);
    ASSERT_TRUE(handles);
    const std::pair<int, int> expected{SCHED_FIFO | SCHED_RESET_ON_FORK, platform::audio_feeder_priority};
    EXPECT_TRUE(eventually([&] {
        const auto threads = scheduling_of("audio-feeder");
        return !threads.empty() && std::ranges::all_of(threads, [&](const auto& t) { return t == expected; });
    })) << "the feeder thread never ran SCHED_FIFO at " << platform::audio_feeder_priority;
}

}  // namespace
