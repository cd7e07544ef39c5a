// LTC audio inputs on the virtual host: which sources open and with what configuration, the
// callback's reading of every sample format and the anchor's age, and the reconciliation runs
// (silence, stream errors, failing callbacks, changed settings, a busy ASIO driver).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <future>
#include <mutex>
#include <random>
#include <thread>

#include "engine/timecode/clock.hpp"
#include "engine/timecode/ltc.hpp"
#include "engine/timecode/ltc_input.hpp"
#include "platform/testing/virtual_audio_host.hpp"
#include "support/recording_sink.hpp"

namespace tolvane::engine::timecode {
namespace {

using platform::audio::SampleFormat;
using platform::audio::StreamConfig;
using platform::audio::SupportedConfigRange;
using platform::audio::VirtualAudioHost;
using platform::audio::VirtualInputDevice;
using platform::audio::VirtualInputSpec;

// LTC for a clock that runs from `start` at sample 0, and where a decoder reading it sample by
// sample reports each word (index of the completing sample, the frame it reports).
struct LtcSignal {
    // One entry per sample index, so the first member of each report points straight into this
    // vector and tests can cut buffers relative to a word's end.
    std::vector<float> samples;
    std::vector<std::pair<std::size_t, std::uint64_t>> reports;
};

// Runs generator and decoder in step: each new sample goes straight to the decoder as a span of
// one, so a report found in that call belongs to sample i exactly. The decoder's first word gives
// no report because it only locks, so `reports` starts with the second word sent.
LtcSignal ltc_signal(TimecodeFps fps, std::uint32_t rate, std::int64_t start, std::size_t n) {
    LtcSignal s;
    LtcGenerator gen = make_ltc_generator(fps, rate, 2);
    LtcDecoder dec = make_ltc_decoder(fps, rate);
    for (std::size_t i = 0; i < n; ++i) {
        // The clock starts half a frame in, and the generator stays silent until the frame number
        // changes. At 48 kHz and 25 fps the sum reaches 1 at sample 960, so the first word starts
        // there and carries start + 1; each word then lasts 1920 samples.
        const double frames = static_cast<double>(i) / rate * exact_rate(fps) + 0.5;
        s.samples.push_back(ltc_output_sample(gen, true, start + static_cast<std::int64_t>(std::floor(frames))));
        const auto r = decode_ltc_samples(dec, std::span<const float>(&s.samples.back(), 1));
        if (r.found) s.reports.emplace_back(i, r.next_frame);
    }
    return s;
}

// One interleaved buffer of `format` with `values` on `channel` and quiet noise on the others.
std::vector<std::byte> interleave(std::span<const float> values, std::uint16_t channels, std::uint16_t channel,
                                  SampleFormat format) {
    // Size of one sample's container in the buffer. `put` copies as many bytes as its argument
    // has, so the type cast to in each case below must be exactly this wide, or samples would
    // overlap or run past the end.
    const std::size_t width = platform::audio::sample_format_bytes(format);
    std::vector<std::byte> out(values.size() * channels * width);
    // A fixed seed gives the same noise on every call. Its values lie within ±0.01, which is
    // inside the decoder's hysteresis, so a reader that picks the wrong channel finds no words
    // there.
    std::minstd_rand noise(7);
    for (std::size_t f = 0; f < values.size(); ++f) {
        for (std::uint16_t c = 0; c < channels; ++c) {
            const double x = c == channel ? values[f] : (static_cast<double>(noise() % 2001) - 1000.0) * 1e-5;
            // Byte offset of channel c in frame f. With 3 channels of 2 bytes, frame 2 and channel
            // 1 start at (2 * 3 + 1) * 2 = 14.
            std::byte* at = out.data() + (f * channels + c) * width;
            auto put = [&](auto v) { std::memcpy(at, &v, sizeof v); };
            switch (format) {
                case SampleFormat::I8: put(static_cast<std::int8_t>(std::lround(x * 127))); break;
                case SampleFormat::I16: put(static_cast<std::int16_t>(std::lround(x * 32767))); break;
                // The container's top byte left 0: only the low 24 bits carry the sample.
                case SampleFormat::I24: put(static_cast<std::uint32_t>(std::lround(x * 8388607)) & 0xFFFFFFu); break;
                case SampleFormat::I32: put(static_cast<std::int32_t>(std::llround(x * 2147483647.0))); break;
                // Unsigned formats have their zero level at mid-range. A sample of -0.25 becomes
                // -32 + 128 = 96 and one of 0.25 becomes 160; without the offset, negative samples
                // would wrap to large values.
                case SampleFormat::U8: put(static_cast<std::uint8_t>(std::lround(x * 127) + 128)); break;
                case SampleFormat::U16: put(static_cast<std::uint16_t>(std::lround(x * 32767) + 32768)); break;
                case SampleFormat::F32: put(static_cast<float>(x)); break;
                case SampleFormat::F64: put(x); break;
                // Records a failure without stopping the test, then returns the buffer as far as
                // it was filled, so the caller still gets one of the right size.
                default: ADD_FAILURE() << "no writer for this format"; return out;
            }
        }
    }
    return out;
}

// The name is "TC " plus the id, which is why the expected log lines and the returned names read
// "TC a" for a source with id "a". `channel` counts from 0, so 1 is the right side of a stereo
// device.
TimecodeSource ltc_source(std::string id, std::string device, std::uint16_t channel = 0,
                          TimecodeFps fps = TimecodeFps::Fps25, std::string host = "WASAPI") {
    return {.id = id, .name = "TC " + id, .fps = fps, .kind = TimecodeKind::Input, .host = std::move(host),
            .device = std::move(device), .channel = channel};
}

StreamConfig stereo(std::uint32_t rate = 48000, SampleFormat format = SampleFormat::F32) {
    return {.channels = 2, .sample_rate = rate, .buffer_frames = std::nullopt, .sample_format = format};
}

// Holds a lock on another thread (as the output code would) while it lives.
class HeldElsewhere {
public:
    explicit HeldElsewhere(std::mutex& m) {
        auto ready = locked_.get_future();
        // The lock is taken on a separate thread because calling try_lock on a std::mutex the
        // calling thread already owns is undefined, and the tests call into the input set from
        // their own thread.
        thread_ = std::thread([this, &m, release = release_.get_future()] {
            std::lock_guard hold(m);
            locked_.set_value();
            release.wait();
        });
        // Returns once the other thread owns the mutex. Without this wait, a run straight after
        // construction could still find the mutex free.
        ready.wait();
    }
    ~HeldElsewhere() {
        // Must come before the join: the thread sits in release.wait() with the mutex held, and
        // joining first would wait for ever.
        release_.set_value();
        thread_.join();
    }

private:
    std::promise<void> locked_;
    std::promise<void> release_;
    std::thread thread_;
};

// Fixture for the reconciliation runs. A test changes the source list, the virtual devices or
// `now_ms`, calls `run`, and then checks what was opened through the device's build attempts,
// `open_ids` and the log lines. `run` is called explicitly, so a test decides exactly when streams
// are opened, closed or retried.
class LtcInput : public ::testing::Test {
protected:
    // The clocks are found through a free function and not through the fixture, so the list is
    // emptied here to keep one test's source "a" out of the next. gtest calls this before the
    // members are destroyed, so `inputs` still exists.
    void TearDown() override { sync_timecode_registries({}); }

    // The registry is synced first, so the clocks match the new list by the time the inputs are
    // reconciled with it. The result holds the names of sources given up in this run; it is empty
    // when streams were merely opened, closed or retried.
    std::vector<std::string> run(std::vector<TimecodeSource> sources) {
        sync_timecode_registries(sources);
        return inputs.sync(std::move(sources));
    }

    std::shared_ptr<VirtualInputDevice> add(VirtualAudioHost& host, std::string id, StreamConfig config = stereo(),
                                            std::vector<SupportedConfigRange> ranges = {}) {
        return host.add_input(VirtualInputSpec{std::move(id), "Input", config, std::move(ranges)});
    }

    // This component's log lines as "LEVEL message field=value ...", in order; then forgets them.
    std::vector<std::string> events() {
        std::vector<std::string> out;
        const auto lines = log->lines();
        for (std::size_t i = seen_; i < lines.size(); ++i) {
            // Lines of other components are left out of the result but still counted in `seen_`,
            // so they are not looked at again.
            if (lines[i].target != "Tolvane::engine::timecode::input") continue;
            std::string text = std::string(core::log::level_name(lines[i].level)) + " " + lines[i].text;
            for (const auto& f : lines[i].fields) text += " " + f.name + "=" + f.value;
            out.push_back(std::move(text));
        }
        // Set from the snapshot taken above and not from the log's present length, so a line
        // written in between is returned by the next call.
        seen_ = lines.size();
        return out;
    }

    std::shared_ptr<VirtualAudioHost> wasapi = std::make_shared<VirtualAudioHost>("WASAPI");
    std::shared_ptr<VirtualAudioHost> asio = std::make_shared<VirtualAudioHost>("ASIO");
    std::mutex driver_lock;
    // Time as the input set sees it, moved by hand so that stalls can be tested to the millisecond
    // without sleeping. Anchors use `timecode_now_ns`, which this value does not affect.
    std::atomic<std::uint64_t> now_ms{5000};
    test_support::RecordedLog log;
    std::size_t seen_ = 0;
    // Declared last and therefore destroyed first: it works with the mutex and reads `now_ms`
    // through the callback, so both must outlive it.
    LtcInputSet inputs{{wasapi, asio}, driver_lock, [this] { return now_ms.load(); }};
};

TEST_F(LtcInput, OnlyAudioInputSourcesWithAKnownDeviceOpen) {
    auto mic = add(*wasapi, "mic");
    TimecodeSource output = ltc_source("out", "wasapi:mic");
    output.kind = TimecodeKind::Output;
    const std::vector<TimecodeSource> sources{
        ltc_source("midi", "wasapi:mic", 0, TimecodeFps::Fps25, "MIDI"),
        ltc_source("link", "wasapi:mic", 0, TimecodeFps::Fps25, "Orrin Link"),
        ltc_source("empty", ""),
        ltc_source("artnet", "wasapi:mic", 0, TimecodeFps::Fps25, "Art-Net"),
        ltc_source("lower", "wasapi:mic", 0, TimecodeFps::Fps25, "wasapi"),  // host names match exactly
        ltc_source("nodevice", "wasapi:other"),
        ltc_source("bare", "mic"),  // the device text carries the host's prefix
        output,
        ltc_source("good", "wasapi:mic"),
    };
    EXPECT_EQ(run(sources), std::vector<std::string>{});
    EXPECT_EQ(inputs.open_ids(), std::vector<std::string>{"good"});
    // The single line shows that the refused sources are passed over without a log entry, although
    // most of them name the same device as the good one.
    EXPECT_EQ(events(), std::vector<std::string>{"INFO ltc input started source=TC good rate=48000 channels=2"});
    EXPECT_EQ(mic->build_attempts().size(), 1u);

    // A run with nothing changed keeps the stream; a device list that cannot be read skips a
    // source silently until it can.
    auto desk = add(*wasapi, "desk");
    auto more = sources;
    more.push_back(ltc_source("desk", "wasapi:desk"));
    wasapi->fail_input_enumeration = "gone";
    // The open stream on "mic" survives the failed enumeration; only the opening of "desk" has to
    // wait.
    EXPECT_EQ(run(more), std::vector<std::string>{});
    EXPECT_EQ(mic->build_attempts().size(), 1u);
    EXPECT_FALSE(desk->has_stream());
    EXPECT_EQ(events(), std::vector<std::string>{});
    wasapi->fail_input_enumeration.reset();
    run(more);
    // "desk" comes first although it stands last in the list, so the ids are not in list order.
    EXPECT_EQ(inputs.open_ids(), (std::vector<std::string>{"desk", "good"}));
    events();
    // The source leaves: its stream closes without a word.
    EXPECT_EQ(run({}), std::vector<std::string>{});
    EXPECT_FALSE(mic->has_stream());
    EXPECT_EQ(events(), std::vector<std::string>{});
}

TEST_F(LtcInput, ConfigurationForTheSourcesChannel) {
    struct Case {
        const char* what;
        std::uint16_t channel;
        std::vector<SupportedConfigRange> ranges;
        StreamConfig expected;
        bool warned;
    };
    auto range = [](std::uint16_t channels, std::uint32_t lo, std::uint32_t hi, SampleFormat f = SampleFormat::F32) {
        return SupportedConfigRange{std::nullopt, lo, hi, channels, f};
    };
    // Channel 2 needs at least 3 channels, so the 2-channel range is passed over even though it
    // encloses 48000, and the 4-channel one is taken with its own sample format. Where 48000 lies
    // below 88200..96000, the rate becomes 96000. Channel 8 needs 9 channels, so a range with 8 is
    // one short and the default stays, with a warning. Channel 1 fits the stereo default, so the
    // wider range is not used.
    const Case cases[] = {
        {"within the default", 1, {range(8, 8000, 192000)}, stereo(), false},
        {"rate enclosed", 2, {range(2, 8000, 192000), range(4, 44100, 96000, SampleFormat::I16)},
         {4, 48000, std::nullopt, SampleFormat::I16}, false},
        {"rate outside: the range's highest", 2, {range(4, 88200, 96000)}, {4, 96000, std::nullopt, SampleFormat::F32}, false},
        {"no range with the channel", 8, {range(2, 8000, 192000), range(8, 8000, 192000)}, stereo(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto device = add(*wasapi, c.what, stereo(), c.ranges);
        run({ltc_source("a", std::string("wasapi:") + c.what, c.channel)});
        ASSERT_TRUE(device->playing());
        const StreamConfig got = device->stream_config();
        EXPECT_EQ(got.channels, c.expected.channels);
        EXPECT_EQ(got.sample_rate, c.expected.sample_rate);
        EXPECT_EQ(got.sample_format, c.expected.sample_format);
        EXPECT_FALSE(got.buffer_frames.has_value());
        const auto lines = events();
        ASSERT_FALSE(lines.empty());
        // Compares two truth values: the warning must be the first line when the channel is
        // missing, and must not be the first line in the other cases.
        EXPECT_EQ(lines.front() == "WARN ltc input channel does not exist on the device, reading silence source=TC a "
                                   "channel=8 channels=2",
                  c.warned);
        // Closes the stream, so the next case opens source "a" afresh and not as a change of
        // settings.
        run({});
        events();
    }
}

TEST_F(LtcInput, AMissingChannelReadsSilence) {
    auto mic = add(*wasapi, "mic");
    run({ltc_source("a", "wasapi:mic", 5)});
    const LtcSignal s = ltc_signal(TimecodeFps::Fps25, 48000, 1000, 48000);
    // The signal is put on both real channels in turn. Falling back to either of them, for
    // instance by wrapping channel 5 round to 1, would start the clock.
    for (std::uint16_t c = 0; c < 2; ++c) {
        const auto buffer = interleave(s.samples, 2, c, SampleFormat::F32);
        // `capture` counts samples over all channels, not frames, hence the factor 2.
        ASSERT_TRUE(mic->capture(buffer.data(), s.samples.size() * 2));
    }
    EXPECT_FALSE(find_timecode_clock("a")->running.load());
    run({ltc_source("a", "wasapi:mic", 5)});
    EXPECT_EQ(inputs.open_ids(), std::vector<std::string>{"a"});  // a healthy, silent stream
}

TEST_F(LtcInput, EverySampleFormatIsReadFromItsChannel) {
    const SampleFormat readable[] = {SampleFormat::I8,  SampleFormat::I16, SampleFormat::I24, SampleFormat::I32,
                                     SampleFormat::U8,  SampleFormat::U16, SampleFormat::F32, SampleFormat::F64};
    // Half a second at 30 fps is about 15 frames. After the half-frame wait and the locking word
    // there is still ample room for the five reports required below.
    const LtcSignal s = ltc_signal(TimecodeFps::Fps30, 44100, 108000, 44100 / 2);
    ASSERT_GE(s.reports.size(), 5u);
    for (const SampleFormat format : readable) {
        SCOPED_TRACE(platform::audio::sample_format_name(format));
        auto device = add(*wasapi, std::string(platform::audio::sample_format_name(format)),
                          {3, 44100, std::nullopt, format});
        const auto source = ltc_source("a", "wasapi:" + device->spec().id, 1, TimecodeFps::Fps30);
        run({source});
        ASSERT_TRUE(device->playing());
        // The signal sits on the middle channel of three, with noise on both sides, so an offset
        // wrong by one sample in either direction is noticed.
        const auto buffer = interleave(s.samples, 3, 1, format);
        ASSERT_TRUE(device->capture(buffer.data(), s.samples.size() * 3));
        const auto clock = find_timecode_clock("a");
        EXPECT_TRUE(clock->running.load());
        EXPECT_EQ(clock->read_anchor().frame, static_cast<std::int64_t>(s.reports.back().second));
        run({});
    }

    for (const SampleFormat format : {SampleFormat::I64, SampleFormat::U24, SampleFormat::U32, SampleFormat::U64}) {
        const std::string id(platform::audio::sample_format_name(format));
        auto device = add(*wasapi, id, {2, 48000, std::nullopt, format});
        // Drops the start lines left by the loop above, so that the comparison below sees just
        // this device's error.
        events();
        run({ltc_source("b", "wasapi:" + id)});
        EXPECT_FALSE(device->has_stream());
        EXPECT_EQ(events(), std::vector<std::string>{"ERROR unsupported input sample format source=TC b other=" + id});
        run({});
    }
}

TEST_F(LtcInput, TheLastWordOfABufferIsAnchoredWithTheFramesAfterIt) {
    // The age is the time of the frames after the word's last one: 480 - 1 - 100 = 379 frames at
    // 48 kHz are 7,895,833 ns, rounded down. The last index, 479, gives 0, and so does 600, which
    // lies beyond the buffer and must not wrap round in unsigned arithmetic.
    EXPECT_EQ(ltc_anchor_age_ns(480, 100, 48000), 7'895'833u);
    EXPECT_EQ(ltc_anchor_age_ns(480, 479, 48000), 0u);
    EXPECT_EQ(ltc_anchor_age_ns(480, 600, 48000), 0u);

    // Anchors lie in the past of the time base, which starts at its first use.
    while (timecode_now_ns() < 100'000'000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // 48 kHz at 25 fps, stereo, LTC on the right: one word completes at frame 100 of a buffer of 480.
    auto mic = add(*wasapi, "mic");
    run({ltc_source("a", "wasapi:mic", 1)});
    const LtcSignal s = ltc_signal(TimecodeFps::Fps25, 48000, 90000, 48000);
    ASSERT_GE(s.reports.size(), 10u);
    const auto [word_end, next_frame] = s.reports[8];
    const std::span<const float> all(s.samples);
    // Stops 100 frames short of the ninth report, so that word completes at index 100 of the next
    // buffer. Several words complete within this first part, and the anchor has to come from the
    // last of them.
    const auto before = interleave(all.first(word_end - 100), 2, 1, SampleFormat::F32);
    ASSERT_TRUE(mic->capture(before.data(), before.size() / sizeof(float)));
    const auto clock = find_timecode_clock("a");
    EXPECT_EQ(clock->read_anchor().frame, static_cast<std::int64_t>(s.reports[7].second));  // the buffer's last word

    const auto buffer = interleave(all.subspan(word_end - 100, 480), 2, 1, SampleFormat::F32);
    const std::uint64_t t0 = timecode_now_ns();
    ASSERT_TRUE(mic->capture(buffer.data(), 960));
    const std::uint64_t t1 = timecode_now_ns();
    const ClockAnchor anchor = clock->read_anchor();
    EXPECT_EQ(anchor.frame, static_cast<std::int64_t>(next_frame));
    // Written at some instant between t0 and t1, 7,895,833 ns in the past.
    EXPECT_GE(anchor.mono_ns + 7'895'833, t0);
    EXPECT_LE(anchor.mono_ns + 7'895'833, t1);

    // A buffer longer than one decoding chunk: the position counts the chunks before.
    const std::size_t far_end = s.reports[11].first;  // three words on, in the second 4096-frame chunk
    // Continues exactly where the previous buffer ended. A gap or overlap would break the bit
    // stream and cost the decoder its lock.
    const std::size_t from = word_end - 100 + 480;
    // The word completes about 5380 frames in, past the first chunk of 4096, and 1000 frames
    // follow it. That is less than the 1920 of a whole word, so no later word replaces the anchor,
    // and its age is 1000 / 48000 s, about 20.8 ms.
    const auto longer = interleave(all.subspan(from, far_end - from + 1 + 1000), 2, 1, SampleFormat::F32);
    const std::size_t frames = longer.size() / sizeof(float) / 2;
    ASSERT_GT(far_end - from, ltc_input_chunk_frames);
    const std::uint64_t age = ltc_anchor_age_ns(frames, far_end - from, 48000);
    const std::uint64_t t2 = timecode_now_ns();
    ASSERT_TRUE(mic->capture(longer.data(), frames * 2));
    const std::uint64_t t3 = timecode_now_ns();
    EXPECT_EQ(clock->read_anchor().frame, static_cast<std::int64_t>(s.reports[11].second));
    EXPECT_GE(clock->read_anchor().mono_ns + age, t2);
    EXPECT_LE(clock->read_anchor().mono_ns + age, t3);
}

TEST_F(LtcInput, ASilentStreamIsReopenedInTheSameRun) {
    auto mic = add(*wasapi, "mic");
    const std::vector sources{ltc_source("a", "wasapi:mic")};
    run(sources);
    events();
    // All zeros, yet it counts as a sign of life: a stall means that no buffers arrive, not that
    // their content is quiet.
    const float quiet[960] = {};
    now_ms += 1500;
    ASSERT_TRUE(mic->capture(quiet, 960));  // heard at 6500
    now_ms += 2000;
    run(sources);
    EXPECT_EQ(mic->build_attempts().size(), 1u);  // 2000 ms is not yet silence
    // The last buffer came at 6500 and the time is now 8501, so the gap is 2001 ms and crosses the
    // limit that 2000 ms did not.
    now_ms += 1;
    run(sources);
    EXPECT_EQ(events(), (std::vector<std::string>{"WARN ltc input lost, will retry source=TC a stalled=true",
                                                  "INFO ltc input started source=TC a rate=48000 channels=2"}));
    EXPECT_EQ(mic->build_attempts().size(), 2u);
    EXPECT_TRUE(mic->playing());
}

TEST_F(LtcInput, AStreamErrorClosesAndReopens) {
    auto mic = add(*wasapi, "mic");
    const std::vector sources{ltc_source("a", "wasapi:mic")};
    run(sources);
    events();
    mic->report_error("server gone");
    // The error is logged when the device reports it, before any run; closing and reopening wait
    // for the next one.
    EXPECT_EQ(events(), std::vector<std::string>{"ERROR ltc input stream error source=TC a err=server gone"});
    // A stopped stream's buffers are not decoded.
    const LtcSignal s = ltc_signal(TimecodeFps::Fps25, 48000, 0, 9600);
    const auto buffer = interleave(s.samples, 2, 0, SampleFormat::F32);
    ASSERT_TRUE(mic->capture(buffer.data(), buffer.size() / sizeof(float)));
    EXPECT_FALSE(find_timecode_clock("a")->running.load());

    // After 2500 ms without a decoded buffer the loss is logged as stalled=true. The second error
    // below is handled with no time passing, so there it reads stalled=false.
    now_ms += 2500;
    run(sources);
    EXPECT_EQ(events(), (std::vector<std::string>{"WARN ltc input lost, will retry source=TC a stalled=true",
                                                  "INFO ltc input started source=TC a rate=48000 channels=2"}));
    mic->report_error("again");
    run(sources);
    EXPECT_EQ(events(), (std::vector<std::string>{"ERROR ltc input stream error source=TC a err=again",
                                                  "WARN ltc input lost, will retry source=TC a stalled=false",
                                                  "INFO ltc input started source=TC a rate=48000 channels=2"}));
    EXPECT_EQ(mic->build_attempts().size(), 3u);
}

TEST_F(LtcInput, TheThirdCallbackFailureGivesUpUntilTheSettingsChange) {
    // The 4-channel range plays no part while the source reads channel 0. It is there so that
    // channel 3 can be opened later in the test.
    auto mic = add(*wasapi, "mic", stereo(), {SupportedConfigRange{std::nullopt, 8000, 96000, 4, SampleFormat::F32}});
    std::vector sources{ltc_source("a", "wasapi:mic")};
    const float buffer[64] = {};
    // The stream was opened as F32, so a buffer labelled I16 makes the callback fail. `capture`
    // still returns true, since the buffer was delivered.
    auto fail_callback = [&] { ASSERT_TRUE(mic->capture(buffer, 64, SampleFormat::I16)); };
    run(sources);
    events();
    for (int i = 0; i < 2; ++i) {
        fail_callback();
        EXPECT_EQ(run(sources), std::vector<std::string>{});
        EXPECT_EQ(events(), (std::vector<std::string>{"WARN ltc input callback failed, will retry source=TC a",
                                                      "INFO ltc input started source=TC a rate=48000 channels=2"}));
    }
    fail_callback();
    // The third failure closes the stream without reopening it, and this is the run that returns
    // the source's name.
    EXPECT_EQ(run(sources), std::vector<std::string>{"TC a"});
    EXPECT_EQ(events(), std::vector<std::string>{
                            "ERROR ltc input keeps failing, not reopened until its settings change source=TC a"});
    EXPECT_FALSE(mic->has_stream());
    // Given up: later runs neither open it nor name it again, a rename included.
    sources[0].name = "Renamed";
    EXPECT_EQ(run(sources), std::vector<std::string>{});
    EXPECT_FALSE(mic->has_stream());
    EXPECT_EQ(events(), std::vector<std::string>{});

    // A new channel is a new setting: open again, with a fresh count.
    sources[0].channel = 3;
    run(sources);
    EXPECT_TRUE(mic->playing());
    // With the old count this would be the fourth failure and the source would stay closed; a
    // retry shows that counting began again.
    fail_callback();
    EXPECT_EQ(run(sources), std::vector<std::string>{});
    EXPECT_TRUE(mic->playing());
    EXPECT_EQ(events(), (std::vector<std::string>{"INFO ltc input started source=Renamed rate=48000 channels=4",
                                                  "WARN ltc input callback failed, will retry source=Renamed",
                                                  "INFO ltc input started source=Renamed rate=48000 channels=4"}));
}

TEST_F(LtcInput, ARenameKeepsTheStreamAndARateChangeReopensIt) {
    auto mic = add(*wasapi, "mic");
    auto source = ltc_source("a", "wasapi:mic");
    run({source});
    source.name = "Stage left";
    run({source});
    EXPECT_EQ(mic->build_attempts().size(), 1u);

    source.fps = TimecodeFps::Fps30;  // a new clock and a new settings text
    run({source});
    EXPECT_EQ(mic->build_attempts().size(), 2u);
    const LtcSignal s = ltc_signal(TimecodeFps::Fps30, 48000, 500, 9600);
    const auto buffer = interleave(s.samples, 2, 0, SampleFormat::F32);
    ASSERT_TRUE(mic->capture(buffer.data(), buffer.size() / sizeof(float)));
    // Shows that the reopened stream decodes at the new rate and writes to the clock now
    // registered, not to the one it was first opened with.
    EXPECT_EQ(find_timecode_clock("a")->read_anchor().frame, static_cast<std::int64_t>(s.reports.back().second));

    // A clock replaced behind the input's back (the registry rebuilt with another freewheel).
    source.freewheel = core::Duration::from_secs(3);
    // Goes to the registry alone, without `inputs.sync`, so the open stream still belongs to the
    // clock that was registered before.
    sync_timecode_registries(std::vector{source});
    source.freewheel = core::Duration::from_secs(1);
    run({source});
    EXPECT_EQ(mic->build_attempts().size(), 3u);
}

TEST_F(LtcInput, OpenFailuresAreLoggedEveryRunAndRetried) {
    struct Case {
        const char* knob;
        std::string expected;
    };
    const Case cases[] = {
        {"default", "ERROR no default input config source=TC a err=boom"},
        {"build", "ERROR failed to open ltc input source=TC a err=boom"},
        {"play", "ERROR failed to start ltc input source=TC a err=boom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knob);
        auto device = add(*wasapi, c.knob);
        std::string knob = c.knob;
        (knob == "default" ? device->fail_default_config : knob == "build" ? device->fail_build : device->fail_play) = "boom";
        const std::vector sources{ltc_source("a", std::string("wasapi:") + c.knob)};
        // Four runs are one more than the three callback failures that make the set give up, so
        // failures to open are not counted towards that limit.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(run(sources), std::vector<std::string>{});
            EXPECT_EQ(events(), std::vector<std::string>{c.expected});
        }
        EXPECT_FALSE(device->has_stream());  // a stream that failed to start is released
        device->fail_default_config.reset();
        device->fail_build.reset();
        device->fail_play.reset();
        // Clearing the fault is enough: the source opens on the next run with its settings
        // unchanged.
        run(sources);
        EXPECT_TRUE(device->playing());
        run({});
        events();
    }
}

TEST_F(LtcInput, ABusyAsioDriverLeavesAsioInputsForALaterRun) {
    auto jack = add(*asio, "show");
    auto mic = add(*wasapi, "mic");
    const std::vector sources{ltc_source("j", "asio:show", 0, TimecodeFps::Fps25, "ASIO"), ltc_source("w", "wasapi:mic")};
    {
        HeldElsewhere held(driver_lock);
        // Must return without waiting for the driver lock. `held` is released at the end of this
        // scope on the same thread, so a run that blocked here would never finish.
        run(sources);
        EXPECT_EQ(inputs.open_ids(), std::vector<std::string>{"w"});  // the ASIO source waits
    }
    run(sources);
    EXPECT_EQ(inputs.open_ids(), (std::vector<std::string>{"j", "w"}));
    events();

    // Both fall silent while the output code holds the driver: only the WASAPI input is handled.
    now_ms += 5000;
    {
        HeldElsewhere held(driver_lock);
        run(sources);
        // Still the one attempt from the start, although the ASIO input has been silent for 5000
        // ms as well; the stall is neither acted on nor logged while the driver is busy.
        EXPECT_EQ(jack->build_attempts().size(), 1u);
        EXPECT_EQ(mic->build_attempts().size(), 2u);
        // An ASIO source removed meanwhile is not closed either.
        run({sources[1]});
        EXPECT_TRUE(jack->has_stream());
    }
    EXPECT_EQ(events(), (std::vector<std::string>{"WARN ltc input lost, will retry source=TC w stalled=true",
                                                  "INFO ltc input started source=TC w rate=48000 channels=2"}));
    // The driver is free again, so the removal that was put off above is carried out now, although
    // the list is the same as in the last run.
    run({sources[1]});
    EXPECT_FALSE(jack->has_stream());
    EXPECT_TRUE(driver_lock.try_lock());  // every run lets the driver lock go
    // Needed before the fixture goes away, since destroying a mutex that is still locked is
    // undefined.
    driver_lock.unlock();
}

}  // namespace
}  // namespace tolvane::engine::timecode
