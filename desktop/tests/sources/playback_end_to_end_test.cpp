// A file played through the whole chain on a virtual device: opened on the blocking side, handed
// to a multiplex whose feeder thread keeps its ring filled, mixed into the device's buffers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/playback/audio_multiplex.hpp"
#include "engine/playback/track_file_open.hpp"
#include "engine/playback/track_start.hpp"
#include "media.hpp"
#include "support/temp_folder.hpp"
#include "platform/testing/virtual_audio_host.hpp"

namespace playback = tolvane::engine::playback;
namespace fs = std::filesystem;
using platform::audio::SampleFormat;
using platform::audio::SupportedConfigRange;
using platform::audio::VirtualAudioHost;

namespace {

// Left sample names its frame (modulo 16384), right is its negative.
float file_sample(std::uint64_t frame, unsigned channel) {
    const float v = static_cast<float>(frame % 16384) / 32768.0f;
    return channel == 0 ? v : -v;
}

// Plays `file` (48 kHz stereo, `file_frames` long) from frame `start` on a virtual device through
// the real feeder thread and checks every output frame from the first against `expected`.
template <class Expected>
void expect_device_hears_from(const fs::path& file, std::uint64_t file_frames, std::uint64_t start, Expected expected) {
    auto host = std::make_shared<VirtualAudioHost>("WASAPI");
    auto device = host->add_device({"spk", "Speakers", {SupportedConfigRange{std::nullopt, 48000, 48000, 2, SampleFormat::F32}}});
    host->set_default_device("spk");
    playback::AudioEnvironment env;  // the real feeder thread
    env.hosts = {host};
    auto mux = playback::create_audio_multiplex(env, "WASAPI", "wasapi:spk", 480, 48000);
    ASSERT_TRUE(mux);

    playback::TrackFileOpenJob job;
    job.path = file.string();
    job.decode_ahead = core::Duration::from_millis(600);
    job.track_id = "track-a";
    job.first_sample = start;
    job.sample_rate = 48000;
    auto opened = playback::open_track_file_task(job);
    ASSERT_TRUE(opened);

    auto state = std::make_shared<playback::TrackState>();
    state->track_id = "track-a";
    state->output_id = "out";
    state->id = 1;
    state->sample_rate = 48000;
    state->first_sample = start;
    state->position.store(start);
    state->length = file_frames;
    state->end_point = file_frames;
    state->envelope.store(std::make_shared<const playback::Envelope>());
    state->eq.store(std::make_shared<const tolvane::engine::Equalizer>(tolvane::engine::Equalizer{false, {}}));
    const auto ring = opened->ring;
    playback::start_track_on_multiplex(*mux, playback::prepared_track(state, std::move(*opened)));

    // Well past the first half second in the ring, so the feeder thread must have refilled it.
    const std::uint64_t block = 480, blocks = 100;
    std::uint64_t mismatches = 0;
    for (std::uint64_t b = 0; b < blocks; ++b) {
        // The test drives the device faster than real time; let the feeder keep ahead of it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ring->available() < block * 2 && !ring->producer_done && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(ring->available() >= block * 2 || ring->producer_done) << "the ring stopped filling at block " << b;
        std::vector<float> out(block * 2);
        ASSERT_TRUE(device->render_into(out.data(), block));
        for (std::uint64_t j = 0; j < block; ++j) {
            const std::uint64_t k = b * block + j;  // frames since the start frame
            // The first 256 frames fade in along the de-click ramp.
            const float gain = k > 255 ? 1.0f : std::sqrt(static_cast<float>(k) * 0.00390625f);
            for (unsigned c = 0; c < 2; ++c) {
                const float want = expected(start + k, c) * gain;
                if (std::abs(out[j * 2 + c] - want) > 1e-6f && ++mismatches <= 5) {
                    ADD_FAILURE() << "frame " << k << " channel " << c << ": " << out[j * 2 + c] << " != " << want;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_GT(ring->written.load(), 48000u * 2 * 3 / 4);  // refilled beyond the first fill
    playback::drop_audio_multiplex(std::move(mux));
}

TEST(PlaybackEndToEnd, TheDeviceHearsTheFileFromItsExactStartFrame) {
    const test_support::TempFolder dir;
    const std::uint32_t file_frames = 3 * 48000;
    sources_test::write_pcm16_wav(dir.path / "ramp.wav", 48000, 2, file_frames, [](std::uint32_t n, unsigned c) {
        const int v = static_cast<int>(n % 16384);
        return c == 0 ? v : -v;
    });
    expect_device_hears_from(dir.path / "ramp.wav", file_frames, 30001, file_sample);
}

// A start point inside an MP3 file: from its first frame the device hears what a decode of the
// file from its start holds there, with no gap while the decoder settles.
TEST(PlaybackEndToEnd, AStartInsideAnMp3FileIsSampleExact) {
    auto reader = playback::open_audio_reader(sources_test::media("tone48.mp3"));
    ASSERT_TRUE(reader);
    const auto decoded = sources_test::decode_rest(*reader);
    const std::uint64_t frames = decoded.size() / 2;
    ASSERT_GT(frames, 2u * 48000u);
    expect_device_hears_from(sources_test::media("tone48.mp3"), frames, 30001,
                             [&](std::uint64_t frame, unsigned c) { return decoded[frame * 2 + c]; });
}

}  // namespace
