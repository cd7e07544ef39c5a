// Opening devices on the virtual host: every failure path, the buffer-size fallback, every sample
// format, the stream callbacks, the stall rule, the command queue and the ASIO driver lock.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "alloc_guard.hpp"
#include "engine/playback/audio_multiplex.hpp"
#include "engine/playback/output_callback.hpp"
#include "engine/playback/sample_format.hpp"
#include "engine/playback/track_start.hpp"
#include "platform/testing/virtual_audio_host.hpp"
#include "support/recording_sink.hpp"
#include "support/wait_for.hpp"

namespace tolvane::engine::playback {
namespace {

using platform::audio::SampleFormat;
using platform::audio::SupportedConfigRange;
using platform::audio::VirtualAudioHost;
using platform::audio::VirtualDevice;

// Each test builds its own host with a single default device, so nothing arranged on one Rig
// reaches another. The environment is public on purpose of reuse: tests replace its feeder factory
// or pass it straight to create_audio_multiplex when they need another host name or id.
struct Rig {
    std::shared_ptr<VirtualAudioHost> host;
    std::shared_ptr<VirtualDevice> device;
    AudioEnvironment env;
    // Shared by the spawn function and by each sender it hands out, so a sender can still lower
    // the count even if it outlives the Rig.
    std::shared_ptr<std::atomic<int>> feeders_alive = std::make_shared<std::atomic<int>>(0);

    explicit Rig(SampleFormat format = SampleFormat::F32, std::uint16_t channels = 2, std::string host_name = "WASAPI") {
        host = std::make_shared<VirtualAudioHost>(host_name);
        device = host->add_device({"spk", "Speakers", {SupportedConfigRange{std::nullopt, 44100, 48000, channels, format}}});
        host->set_default_device("spk");
        env.hosts = {host};
        // Count live feeders: the sender's end is the feeder thread's end.
        env.spawn_feeder = [alive = feeders_alive](const std::string& d, std::uint32_t r) -> std::optional<FeederHandles> {
            auto handles = spawn_retire_feeder(d, r);
            struct Counted : FeederJobSender {
                std::unique_ptr<FeederJobSender> inner;
                std::shared_ptr<std::atomic<int>> alive;
                // The body runs before the inner sender is destroyed, so the count falls slightly
                // ahead of the real end. Tests therefore read it only after the open or the drop
                // has returned.
                ~Counted() override { --*alive; }
                core::expected<void, std::string> send(std::unique_ptr<FeederJob> job) override {
                    return inner->send(std::move(job));
                }
            };
            auto counted = std::make_unique<Counted>();
            counted->inner = std::move(handles->jobs);
            counted->alive = alive;
            ++*alive;
            handles->jobs = std::move(counted);
            return handles;
        };
    }

    // The id prefix is the host name in lower case, so the default only fits a WASAPI rig. The
    // ASIO tests call create_audio_multiplex themselves with "asio:spk".
    std::unique_ptr<AudioMultiplex> open(std::uint32_t buffer = 256, const std::string& id = "wasapi:spk") {
        return create_audio_multiplex(env, std::string(host->name()), id, buffer, 48000);
    }
};

// Lines whose message is exactly `text`.
int count(test_support::RecordingSink& log, std::string_view text) {
    int n = 0;
    for (const auto& line : log.lines()) n += line.text == text;
    return n;
}

// Field `name` of the first line whose message is exactly `text`, or "".
std::string field(test_support::RecordingSink& log, std::string_view text, std::string_view name) {
    // A matching line that lacks the field does not end the search; later lines with the same text
    // are tried too. An empty result can mean no such line, no such field or an empty value.
    for (const auto& line : log.lines()) {
        if (line.text != text) continue;
        for (const auto& f : line.fields) {
            if (f.name == name) return f.value;
        }
    }
    return {};
}

// Builds a track whose audio is already complete in its ring, so a render can be checked without
// waiting for a feeder. With the defaults that is 4096 frames of 2 channels, or 8192 equal
// samples.
PreparedTrack constant_track(float value, std::uint64_t channels = 2, std::uint64_t frames = 4096) {
    PreparedTrack prepared;
    prepared.track_state = std::make_shared<TrackState>();
    // Static, so each track in the process gets its own id, starting at 501, even when several
    // play on one multiplex.
    static std::uint64_t next_id = 500;
    prepared.track_state->id = ++next_id;
    prepared.track_state->output_id = "out";
    prepared.track_state->position.store(256);  // past the de-click ramp
    // An empty envelope and a disabled equalizer leave the samples unchanged, which lets tests
    // compare the output with the constant itself.
    prepared.track_state->envelope.store(std::make_shared<const Envelope>());
    prepared.track_state->eq.store(std::make_shared<const Equalizer>(Equalizer{false, {}}));
    prepared.ring = std::make_shared<SampleRing>(frames * channels);
    std::vector<float> data(frames * channels, value);
    prepared.ring->push(data);
    prepared.channel_count = channels;
    return prepared;
}

TEST(Multiplex, OpensInEveryFormatAndRendersIntoIt) {
    const SampleFormat formats[] = {SampleFormat::I8,  SampleFormat::I16, SampleFormat::I24, SampleFormat::I32,
                                    SampleFormat::I64, SampleFormat::U8,  SampleFormat::U16, SampleFormat::U24,
                                    SampleFormat::U32, SampleFormat::U64, SampleFormat::F32, SampleFormat::F64};
    for (auto format : formats) {
        Rig rig(format);
        auto mux = rig.open();
        ASSERT_TRUE(mux) << platform::audio::sample_format_name(format);
        EXPECT_EQ(mux->sample_format, format);
        EXPECT_EQ(mux->sample_rate, 48000u);
        // Room is counted in samples, not frames: four times the configured 256 frames, times 2
        // channels, gives 2048.
        EXPECT_EQ(mux->largest_block->load(), 4u * 256u * 2u);
        start_track_on_multiplex(*mux, constant_track(0.5f));
        // The generic lambda is instantiated once per format, so the buffer has the device's real
        // sample type. An ASSERT inside it leaves only the lambda; the checks after the visit
        // still run.
        visit_sample_format(format, [&](auto tag) {
            using Format = decltype(tag);
            using Sample = typename Format::Sample;
            std::vector<Sample> buffer(64 * 2);
            ASSERT_TRUE(rig.device->render_into(buffer.data(), 64));
            // Index 20 is the left channel of frame 10. The expected value comes from mixing into
            // the format's silence, which is not zero for the unsigned formats.
            EXPECT_EQ(buffer[20], Format::mix_into_sample(Format::silence, 0.5f));
            // Stopped: silence of the format, and the clock keeps being stamped.
            std::get<DeviceBackend>(mux->backend).stopped->store(true);
            // Cleared so that the old stamp cannot satisfy the check below. Reaching at least the
            // time read just before the render proves that the stopped callback wrote a new one.
            mux->last_callback_ms->store(0);
            const std::uint64_t before = ms_since_start();
            ASSERT_TRUE(rig.device->render_into(buffer.data(), 64));
            EXPECT_EQ(buffer, std::vector<Sample>(buffer.size(), Format::silence));
            EXPECT_GE(mux->last_callback_ms->load(), before);
        });
        // Two blocks of 64 frames were rendered, yet the clock shows 64: it counts frames rather
        // than samples and stands still while the stream is stopped.
        EXPECT_EQ(mux->sample_clock->load(), 64u);
        drop_audio_multiplex(std::move(mux));
        EXPECT_FALSE(rig.device->has_stream());
        EXPECT_EQ(rig.feeders_alive->load(), 0);
    }
}

// Drives the open through its failure points from a table. Beyond the message, each case checks
// that what had been set up before the failure, the feeder and the stream, is gone when the call
// returns.
TEST(Multiplex, EachFailureLogsOneLineAndReturnsNone) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> arrange;
        std::string host;
        std::string id;
        const char* message;
    };
    const Case cases[] = {
        {"unknown host", [](Rig&) {}, "ASIO", "wasapi:spk", "audio host not found"},
        {"enumeration fails", [](Rig& r) { r.host->fail_enumeration = "no bus"; }, "WASAPI", "wasapi:spk",
         "failed to enumerate output devices"},
        {"id differs in case", [](Rig&) {}, "WASAPI", "WASAPI:spk", "audio output device not found"},
        {"device id unreadable", [](Rig& r) { r.device->fail_id = "gone"; }, "WASAPI", "wasapi:spk",
         "audio output device not found"},
        {"configs fail", [](Rig& r) { r.device->fail_configs = "busy"; }, "WASAPI", "wasapi:spk",
         "failed to get output configs"},
        {"both buffer sizes refused",
         [](Rig& r) {
             // The first refusal only triggers the retry with the driver's default size. The final
             // message must carry the second reason, "no", and not "bad size".
             r.device->refuse_fixed_buffer = "bad size";
             r.device->refuse_default_buffer = "no";
         },
         "WASAPI", "wasapi:spk", "failed to create output stream: no"},
        {"play fails", [](Rig& r) { r.device->fail_play = "thread gone"; }, "WASAPI", "wasapi:spk",
         "failed to play stream: thread gone"},
    };
    // The log and the Rig are made anew for each case, otherwise the count of one line would
    // include earlier cases.
    for (const auto& c : cases) {
        test_support::RecordedLog log;
        Rig rig;
        c.arrange(rig);
        auto mux = create_audio_multiplex(rig.env, c.host, c.id, 256, 48000);
        EXPECT_FALSE(mux) << c.name;
        EXPECT_EQ(count(*log, c.message), 1) << c.name;
        EXPECT_EQ(rig.feeders_alive->load(), 0) << c.name;  // the feeder thread ended
        EXPECT_FALSE(rig.device->has_stream()) << c.name;
    }
    {
        test_support::RecordedLog log;
        Rig rig;
        EXPECT_FALSE(create_audio_multiplex(rig.env, "WASAPI", "WASAPI:spk", 256, 48000));
        EXPECT_EQ(count(*log, "audio output device not found"), 1);
        // The line must name the id as the caller asked for it, with its original case, so that a
        // wrong setting can be recognised in the log.
        EXPECT_EQ(field(*log, "audio output device not found", "device"), "WASAPI:spk");
    }
    {
        test_support::RecordedLog log;
        // The device offers only this format, so the open finds a configuration but has no mixer
        // format to render it with.
        Rig rig(SampleFormat::DsdU16);
        EXPECT_FALSE(rig.open());
        EXPECT_EQ(count(*log, "unsupported sample format: DsdU16"), 1);
        EXPECT_EQ(rig.feeders_alive->load(), 0);
    }
    {
        test_support::RecordedLog log;
        // Built by hand because a Rig gives its device one configuration, while this case needs a
        // device that is found but lists none.
        auto host = std::make_shared<VirtualAudioHost>("WASAPI");
        host->add_device({"empty", "No configs", {}});
        AudioEnvironment env{{host}, spawn_retire_feeder};
        EXPECT_FALSE(create_audio_multiplex(env, "WASAPI", "wasapi:empty", 256, 48000));
        EXPECT_EQ(count(*log, "no supported output configs"), 1);
    }
}

TEST(Multiplex, RefusedBufferSizeFallsBackToTheDriverDefault) {
    test_support::RecordedLog log;
    Rig rig;
    rig.device->refuse_fixed_buffer = "unsupported buffer size";
    auto mux = rig.open(300);
    ASSERT_TRUE(mux);
    // The refused size is kept on the multiplex, so its owner can tell that the stream runs at
    // another size than configured.
    EXPECT_EQ(mux->rejected_buffer_size, 300u);
    const auto attempts = rig.device->build_attempts();
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_EQ(attempts[0].buffer_frames, 300u);
    // An empty size in the second attempt is the request for the driver's own choice.
    EXPECT_FALSE(attempts[1].buffer_frames);
    // The real block size is unknown after the fallback, so the reserve follows the request: 4 *
    // 300 * 2 = 2400 samples.
    EXPECT_EQ(mux->largest_block->load(), 4u * 300u * 2u);  // still sized from the configured size
    EXPECT_EQ(count(*log, "device rejected the configured buffer size, retrying with the driver default"), 1);
    EXPECT_EQ(field(*log, "device rejected the configured buffer size, retrying with the driver default", "err"),
              "unsupported buffer size");
    EXPECT_EQ(field(*log, "resolved output device", "bound_is_default"), "true");
    EXPECT_EQ(count(*log, "device config: fmt=F32 ch=2 rate=[44100, 48000]"), 1);
    EXPECT_EQ(count(*log, "creating audio multiplex @ samplerate: 48000, channels: 2, format: F32 for device: wasapi:spk"), 1);

    // This second open writes to the same recorded log and repeats lines such as the device
    // config, so the counts above have to be taken before it.
    Rig zero;
    auto none = zero.open(0);  // a size of 0 is tried like any other and leaves no reserved room
    ASSERT_TRUE(none);
    EXPECT_EQ(none->largest_block->load(), 0u);
    start_track_on_multiplex(*none, constant_track(0.25f));
    auto bytes = zero.device->render(128);
    // The device format is F32, so the returned bytes can be read as floats; index 10 is the left
    // channel of frame 5.
    EXPECT_EQ(reinterpret_cast<const float*>(bytes.data())[10], 0.25f);
    // 128 frames of 2 channels make 256 samples, more than the 0 reserved, so the block itself
    // raised the mark.
    EXPECT_EQ(none->largest_block->load(), 256u);  // raised by the block
}

TEST(Multiplex, CallbackLatencyAndPoisonAfterAMixerFailure) {
    using platform::audio::CallbackTimes;
    EXPECT_EQ(output_latency_between(CallbackTimes{{5, 100}, {5, 100}}), 0u);
    // The pairs are seconds and nanoseconds, callback time first. From 5.999 s to 6.0005 s is
    // 1,000,000 + 500,000 ns, which checks the carry over the second.
    EXPECT_EQ(output_latency_between(CallbackTimes{{5, 999'000'000}, {6, 500'000}}), 1'500'000u);
    // Playback earlier than the callback gives 0 instead of wrapping to a huge unsigned number.
    EXPECT_EQ(output_latency_between(CallbackTimes{{6, 0}, {5, 999'999'999}}), 0u);

    Rig rig(SampleFormat::U16);
    auto mux = rig.open(64);
    ASSERT_TRUE(mux);
    rig.device->latency_ns = 1'500'000;
    std::vector<std::uint16_t> buffer(32 * 2);
    ASSERT_TRUE(rig.device->render_into(buffer.data(), 32));
    EXPECT_EQ(mux->output_latency_ns->load(), 1'500'000u);

    start_track_on_multiplex(*mux, constant_track(1.0f));
    // The open at 64 frames reserved 4 * 64 * 2 = 512 samples, while this block needs 8192.
    std::vector<std::uint16_t> big(4096 * 2);  // longer than any block before: the mixer must grow
    {
        // Failing allocations are switched on for the render alone, because the checks below
        // allocate too. The render's result is not asserted here: an ASSERT would return from the
        // test with the switch still on.
        tolvane::test::fail_allocations = true;
        rig.device->render_into(big.data(), 4096);
        tolvane::test::fail_allocations = false;
    }
    // 0x8000 is the middle of the unsigned 16-bit range, hence silence. The whole block must hold
    // it, so no half-mixed samples reach the device.
    EXPECT_EQ(big, std::vector<std::uint16_t>(big.size(), 0x8000));
    EXPECT_TRUE(mux->stream_error->load());
    EXPECT_TRUE(multiplex_is_dead(*mux));
    // Read after the failed block, so the comparison below covers only the poisoned callback,
    // which must not advance the clock.
    const auto clock = mux->sample_clock->load();
    ASSERT_TRUE(rig.device->render_into(buffer.data(), 32));  // poisoned: silence, mixer not run
    EXPECT_EQ(buffer, std::vector<std::uint16_t>(buffer.size(), 0x8000));
    EXPECT_EQ(mux->sample_clock->load(), clock);
}

// A sound server's idle sink may have rendered up to 2 s ahead when a stream starts on it, and
// asks the stream for nothing until then: a just-started stream that has not been asked for data
// yet is not stalled before 2.5 s; its first request puts it back under the 1.5 s rule.
TEST(Multiplex, AStartedStreamIsGivenTwoAndAHalfSecondsForItsFirstRequest) {
    test_support::RecordedLog log;
    Rig rig;
    // The stream starts somewhere between the two readings. Counting from the earlier one gives at
    // most 2500 ms of waiting, and from the later one at least 2501 ms, so both limits hold
    // however long the open took.
    const std::uint64_t before = ms_since_start();
    auto mux = rig.open();
    ASSERT_TRUE(mux);
    const std::uint64_t after = ms_since_start();
    EXPECT_FALSE(multiplex_is_dead_at(*mux, after + 2'000));
    EXPECT_FALSE(multiplex_is_dead_at(*mux, before + 2'500));
    EXPECT_TRUE(multiplex_is_dead_at(*mux, after + 2'501));

    Rig other;
    auto asked = other.open();
    ASSERT_TRUE(asked);
    std::vector<float> buffer(64);
    ASSERT_TRUE(other.device->render_into(buffer.data(), 32));  // the first request
    // Read after the render, so the stamp is no later than this. At 1501 ms past it the stream
    // must count as stalled, well before the 2500 ms allowed to a stream not yet asked.
    const std::uint64_t at = ms_since_start();
    EXPECT_FALSE(multiplex_is_dead_at(*asked, at + 1'000));
    EXPECT_TRUE(multiplex_is_dead_at(*asked, at + 1'501));
}

TEST(Multiplex, StallIsDeclaredAfter1500MsOnceAndErrorsMakeItDead) {
    test_support::RecordedLog log;
    Rig rig;
    auto mux = rig.open();
    ASSERT_TRUE(mux);
    // A stamp written by hand gives exact limits without sleeping: 11500 - 10000 = 1500 is still
    // alive, 11501 is one over.
    mux->last_callback_ms->store(10'000);
    // Here the stamp is 1000 ms ahead of the check's time; an unsigned difference would wrap and
    // look like a very long stall.
    EXPECT_FALSE(multiplex_is_dead_at(*mux, 9'000));  // stamped after the check read the clock
    EXPECT_FALSE(multiplex_is_dead_at(*mux, 11'500));
    EXPECT_TRUE(multiplex_is_dead_at(*mux, 11'501));
    EXPECT_TRUE(multiplex_is_dead_at(*mux, 11'502));
    // Two checks found the stream dead, but the stall is logged once, so repeated polling does not
    // flood the log.
    EXPECT_EQ(count(*log, "audio stream stalled: callback stopped without an error"), 1);
    EXPECT_EQ(field(*log, "audio stream stalled: callback stopped without an error", "device"), "wasapi:spk");

    // A device that goes away reports through the error callback.
    Rig gone;
    auto other = gone.open();
    ASSERT_TRUE(other);
    EXPECT_FALSE(multiplex_is_dead(*other));
    gone.host->vanish("spk");
    EXPECT_TRUE(multiplex_is_dead(*other));
    EXPECT_EQ(count(*log, "an error occurred on the output stream: device no longer available"), 1);

    // An audio-link multiplex is never declared stalled.
    AudioMultiplex link;
    link.backend = LinkBackend{};
    link.stream_error = std::make_shared<std::atomic<bool>>(false);
    link.last_callback_ms = std::make_shared<std::atomic<std::uint64_t>>(0);
    // With a last callback at 0, a device stream would be far past its limit at this time. For a
    // link only the error flag counts, as the next check shows.
    EXPECT_FALSE(multiplex_is_dead_at(link, 1'000'000));
    link.stream_error->store(true);
    EXPECT_TRUE(multiplex_is_dead_at(link, 0));
}

TEST(Multiplex, FullCommandQueueDropsAndReleasesTheCommand) {
    test_support::RecordedLog log;
    Rig rig;
    auto mux = rig.open();
    ASSERT_TRUE(mux);
    // Nothing renders in this loop, so no command is taken out and the queue is exactly full
    // afterwards.
    for (std::size_t i = 0; i < command_queue_capacity; ++i) ASSERT_TRUE(send_multiplex_command(*mux, CancelTrack{i}));
    auto prepared = constant_track(0.5f);
    // Copies are taken before the track is moved away, since they are the only way to see what
    // became of it.
    auto state = prepared.track_state;
    auto ring = prepared.ring;
    start_track_on_multiplex(*mux, std::move(prepared));
    // A dropped start must still mark its track finished and its ring abandoned; otherwise whoever
    // waits for the end, or fills the ring, would see a track that seems to be pending.
    EXPECT_EQ(state->finished.load(), 1);
    EXPECT_TRUE(ring->abandoned.load());
    EXPECT_EQ(count(*log, "multiplex command queue full, command dropped"), 1);
    EXPECT_EQ(state.use_count(), 1);  // the dropped player let go of it
    rig.device->render(16);           // the mixer drains the queue
    EXPECT_TRUE(send_multiplex_command(*mux, CancelTrack{7}));
}

TEST(Multiplex, ClosedFeederChannelFinishesTheTrackWithoutAddingIt) {
    test_support::RecordedLog log;
    Rig rig;
    auto mux = rig.open();
    ASSERT_TRUE(mux);
    struct Closed : FeederJobSender {
        core::expected<void, std::string> send(std::unique_ptr<FeederJob>) override {
            return core::unexpected(std::string("sending on a closed channel"));
        }
    };
    // Stands in for a feeder that has ended: each send fails, as on a channel whose receiver is
    // gone.
    mux->feeder_jobs = std::make_unique<Closed>();
    auto prepared = constant_track(0.5f);
    auto state = prepared.track_state;
    start_track_on_multiplex(*mux, std::move(prepared));
    EXPECT_EQ(state->finished.load(), 1);
    EXPECT_EQ(count(*log, "failed to send feeder track: sending on a closed channel"), 1);
    // The start command must not be queued once the feeder has refused the job, or the mixer would
    // play a track that nobody fills.
    EXPECT_EQ(mux->commands->approximate_size(), 0u);
}

// Threads of this process whose name starts with `prefix`.
int threads_named(std::string_view prefix) {
    int count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        // A thread can end between the listing and this read; the getline then fails and the
        // thread is not counted. The kernel keeps at most 15 characters of a name, so a longer
        // prefix would never match.
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name.starts_with(prefix)) ++count;
    }
    return count;
}

TEST(Multiplex, FeederStartsAndStopsAHundredTimesLeavingNoThreadBehind) {
    Rig rig;
    // This replaces the counting wrapper, so feeders_alive says nothing here; thread names and the
    // ring's use count are checked instead.
    rig.env.spawn_feeder = spawn_audio_feeder;  // the production feeder
    for (int i = 0; i < 100; ++i) {
        auto mux = rig.open();
        ASSERT_TRUE(mux) << "open " << i;
        auto ring = std::make_shared<SampleRing>(1 << 12);
        ClickSource click;
        click.normal_click = {0.5f};
        click.samples_per_beat = 100;
        // The click is far longer than the 4096-slot ring, and nothing reads the ring, so the job
        // is still unfinished when the drop arrives. The thread must stop in the middle of its
        // work.
        click.total = 1 << 20;
        ASSERT_TRUE(mux->feeder_jobs->send(std::make_unique<TrackFeeder>("click", click, std::nullopt, ring)));
        drop_audio_multiplex(std::move(mux));
        // The drop returned only after the thread had ended, so its job is gone too.
        EXPECT_EQ(ring.use_count(), 1) << "drop " << i;
    }
    // A joined thread leaves the process's task list a moment after the join returns.
    int left = threads_named("audio-feeder");
    // Polls for up to 200 * 5 ms, one second in all, before a remaining thread counts as a leak.
    for (int wait = 0; left != 0 && wait < 200; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        left = threads_named("audio-feeder");
    }
    EXPECT_EQ(left, 0);
}

TEST(Multiplex, AsioOpensWaitForPendingTeardowns) {
    test_support::RecordedLog log;
    Rig rig(SampleFormat::F32, 2, "ASIO");
    // Pretends that one teardown is running. The counter is shared by the whole process, so it has
    // to return to 0 or later ASIO opens would keep waiting.
    asio_teardowns_pending().store(1);
    auto opening = std::async(std::launch::async, [&] { return create_audio_multiplex(rig.env, "ASIO", "asio:spk", 64, 48000); });
    (void)test_support::wait_for([&] { return count(*log, "ASIO driver busy (open or teardown), waiting") > 0; },
                                 "the open to say it waits for the driver");
    // Sleeping starts only after the open has said that it waits, so the logged waiting time must
    // cover these 40 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(opening.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    asio_teardowns_pending().store(0);
    auto mux = opening.get();
    ASSERT_TRUE(mux);
    EXPECT_TRUE(std::get<DeviceBackend>(mux->backend).is_asio);
    EXPECT_EQ(count(*log, "ASIO driver busy (open or teardown), waiting"), 1);
    EXPECT_GE(std::stoi(field(*log, "got the ASIO driver lock", "waited_ms")), 40);
    // The lower-case host name takes the lock too, then finds no such host.
    EXPECT_FALSE(create_audio_multiplex(rig.env, "asio", "asio:spk", 64, 48000));
    // The first multiplex is still open at this point, so the lock covers opening and teardown and
    // not the life of a stream.
    EXPECT_EQ(count(*log, "audio host not found"), 1);
    drop_audio_multiplex(std::move(mux));
    EXPECT_EQ(count(*log, "dropping audio multiplex for device: asio:spk"), 1);
}

TEST(Multiplex, AsioOpenWaitsForABackgroundTeardown) {
    test_support::RecordedLog log;
    Rig rig(SampleFormat::F32, 2, "ASIO");
    auto first = create_audio_multiplex(rig.env, "ASIO", "asio:spk", 64, 48000);
    ASSERT_TRUE(first);
    // Set before the drop, as the teardown pauses the stream on another thread. A failed pause
    // must not keep the driver from being released, or the reopen below would never finish.
    rig.device->fail_pause = "driver gone";  // the teardown logs it and goes on
    std::vector<std::unique_ptr<AudioMultiplex>> batch;
    batch.push_back(std::move(first));
    std::unique_lock held(asio_driver_lock());  // keep the teardown busy for a moment
    drop_multiplex_in_background(std::move(batch));
    // Checked right after the call: the teardown is counted before the function returns, so an
    // open that follows at once cannot slip in ahead of it.
    EXPECT_EQ(asio_teardowns_pending().load(), 1u);
    auto reopening = std::async(std::launch::async, [&] { return create_audio_multiplex(rig.env, "ASIO", "asio:spk", 64, 48000); });
    (void)test_support::wait_for([&] { return count(*log, "ASIO driver busy (open or teardown), waiting") > 0; },
                                 "the open to say it waits for the driver");
    // Lets the teardown take the lock and finish; the waiting open can then go on, and the pending
    // count must be back at 0 by the time it returns.
    held.unlock();
    auto second = reopening.get();
    ASSERT_TRUE(second);
    EXPECT_EQ(asio_teardowns_pending().load(), 0u);
    EXPECT_EQ(count(*log, "ASIO driver busy (open or teardown), waiting"), 1);
    EXPECT_EQ(count(*log, "failed to pause stream: driver gone"), 1);
}

TEST(Multiplex, HungDriverBlocksOnlyItsOwnOpen) {
    Rig rig;
    rig.device->hang_next_build();
    auto opening = std::async(std::launch::async, [&] { return rig.open(); });
    EXPECT_EQ(opening.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    Rig other;
    // Between the hang and its release the checks are EXPECTs. An early return would destroy the
    // future, whose destructor waits for the hung open.
    EXPECT_TRUE(other.open());  // another device opens meanwhile
    rig.device->release_hang();
    EXPECT_TRUE(opening.get());
}

TEST(Multiplex, CallbackThroughTheHostNeverAllocates) {
    Rig rig(SampleFormat::I24);
    auto mux = rig.open(256);
    ASSERT_TRUE(mux);
    // The start commands are still queued when the measured blocks begin, so taking up the four
    // tracks is also covered by the count.
    for (int i = 0; i < 4; ++i) start_track_on_multiplex(*mux, constant_track(0.1f));
    std::vector<std::int32_t> buffer(256 * 2);
    const int before = tolvane::test::audio_thread_heap_calls.load();
    // Ten blocks of 256 frames use 2560 of the 4096 frames in each track, so none runs dry and the
    // last block still holds 4 * 0.1 = 0.4.
    for (int i = 0; i < 10; ++i) {
        tolvane::test::AudioThreadScope audio_thread;
        ASSERT_TRUE(rig.device->render_into(buffer.data(), 256));
    }
    EXPECT_EQ(tolvane::test::audio_thread_heap_calls.load(), before);
    EXPECT_EQ(buffer[0], FormatI24::mix_into_sample(0, 0.4f));
}

}  // namespace
}  // namespace tolvane::engine::playback
