// The bounce from track to file: the shaping at the edges, the refusals, the level step and the
// 24-bit conversion, the file's name and writing, and the job's outcomes with its cleanup.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/stat.h>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <limits>
#include <set>
#include <thread>

#include "bounce_fixture.hpp"
#include "engine/bounce/bounce.hpp"
#include "engine/bounce/bounce_file.hpp"
#include "engine/bounce/bounce_render.hpp"
#include "engine/tracks/file_sums.hpp"

namespace bounce_test {
namespace {

using core::Duration;
using tolvane::engine::FadeCurve;

// Lists files and folders directly inside `folder`. A set compares equal whatever order the
// directory yields, so tests can check the exact contents, leftovers included.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// A mono float WAV of `frames` frames at a constant 0.5, and a track over it.
AudioTrack constant_track(const fs::path& folder, std::uint64_t frames) {
    // The name is fixed, so a second call in the same folder overwrites the file that earlier
    // tracks point at.
    const fs::path path = folder / "constant.wav";
    const std::vector<float> samples(frames, 0.5f);
    analytics_test::write_float_wav(path, 48000, 1, samples);
    return track_over(path, frames, 48000, 1);
}

TEST(BounceRender, ShapesTheEdgesAsPlaybackDoes) {
    TempFolder folder("bounce-edges");
    const std::atomic<bool> no_cancel{false};
    // The expected equal-power start ramp over 256 frames: ramp(0) = 0, ramp(64) = 0.5, ramp(256)
    // = 1.
    const auto ramp = [](std::uint64_t k) { return std::sqrt(static_cast<float>(k) / 256.0f); };

    // No fades: the start ramp, then full level, then the 256-frame equal-power fade-out whose
    // last frame keeps curve(1/256) = 1/16.
    AudioTrack track = constant_track(folder.path(), 2000);
    auto plain = bounce::render_track_audio(track, no_cancel);
    ASSERT_TRUE(plain);
    const auto& s = plain->samples;
    ASSERT_EQ(s.size(), 2000u);
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_FLOAT_EQ(s[1], 0.5f * ramp(1));
    EXPECT_FLOAT_EQ(s[100], 0.5f * ramp(100));
    EXPECT_EQ(s[256], 0.5f);
    // The last frame before the fade-out. From here on the gain follows the frames left: 64 left
    // gives sqrt(64/256) = 0.5, 1 left gives 1/16.
    EXPECT_EQ(s[2000 - 257], 0.5f);
    EXPECT_FLOAT_EQ(s[2000 - 256], 0.5f);  // curve(256/256)
    EXPECT_FLOAT_EQ(s[2000 - 64], 0.5f * 0.5f);
    EXPECT_FLOAT_EQ(s[1999], 0.5f / 16.0f);

    // A fade-in shorter than the ramp: the smaller gain wins, frame by frame.
    track.fadein = Duration::from_nanos(2'083'334);  // 100 frames at 48 kHz, linear
    track.fadeincurve = FadeCurve::Linear;
    auto short_fade = bounce::render_track_audio(track, no_cancel);
    ASSERT_TRUE(short_fade);
    // At frame 10 the fade gives 0.1 and the ramp sqrt(10/256) = 0.198. At frame 50 the fade has
    // reached 0.5 while the ramp is at 0.442, and by frame 200 the fade is over and only the ramp
    // still lowers the level.
    EXPECT_FLOAT_EQ(short_fade->samples[10], 0.5f * 0.1f);       // the fade is lower
    EXPECT_FLOAT_EQ(short_fade->samples[50], 0.5f * ramp(50));   // the ramp is lower
    EXPECT_FLOAT_EQ(short_fade->samples[200], 0.5f * ramp(200));

    // An end of zero, or beyond the file, renders to the end; so does a length analysed at
    // another rate than the file decodes at (rescaled).
    for (const Duration end : {Duration{}, Duration::from_secs(10)}) {
        AudioTrack to_end = constant_track(folder.path(), 2000);
        to_end.start = Duration::from_nanos(208'334);  // frame 10
        to_end.end = end;
        const auto rendered = bounce::render_track_audio(to_end, no_cancel);
        ASSERT_TRUE(rendered) << rendered.error().message;
        EXPECT_EQ(rendered->samples.size(), 2000u - 10u);
    }
    AudioTrack other_rate = constant_track(folder.path(), 2000);
    // 1000 frames at 24 kHz last as long as 2000 at 48 kHz. Taken without rescaling, the stated
    // count would end the render at half the file.
    other_rate.sourceinfo->samplerate = 24000;
    other_rate.sourceinfo->frames = 1000;
    const auto rescaled = bounce::render_track_audio(other_rate, no_cancel);
    ASSERT_TRUE(rescaled) << rescaled.error().message;
    EXPECT_EQ(rescaled->samples.size(), 2000u);
}

TEST(BounceRender, LevelsUnderMinusOneDbtpAndConvertsTo24Bits) {
    struct Level {
        float peak;
        double reduction_db;
        float gain;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The ceiling is -1 dBTP: a peak of +2 dB needs 3 dB of reduction, while one at -3 dB is left
    // alone. Silence and NaN give no usable level and keep a gain of 1. A reduction of 60 dB mutes
    // outright; the tolerance of 1e-6 tells that 0 from the 0.001 that 60 dB would otherwise give.
    const Level levels[] = {
        {0.0f, 0.0, 1.0f},
        {nan, 0.0, 1.0f},
        {std::pow(10.0f, -3.0f / 20.0f), 0.0, 1.0f},
        {std::pow(10.0f, 2.0f / 20.0f), 3.0, std::pow(10.0f, -3.0f / 20.0f)},
        {std::pow(10.0f, 59.0f / 20.0f), 60.0, 0.0f},
    };
    for (const auto& l : levels) {
        const bounce::BounceLevel got = bounce::bounce_level(l.peak);
        EXPECT_NEAR(got.reduction_db, l.reduction_db, 1e-5) << l.peak;
        EXPECT_NEAR(got.gain, l.gain, 1e-6f) << l.peak;
    }

    std::vector<float> samples{1.0f, -1.0f, 2.0f, -3.0f, 0.5f, -0.5f, nan, std::numeric_limits<float>::infinity(), 0.0f};
    // Overshoots and infinity clamp to full scale, which is symmetric, so -8388608 does not
    // appear. NaN becomes silence, and 0.5 scales to 4194303.5, which rounds away from zero.
    const std::vector<std::int32_t> want{8388607, -8388607, 8388607, -8388607, 4194304, -4194304, 0, 8388607, 0};
    const auto ints = bounce::convert_to_24_bit(samples, 1.0f);
    EXPECT_EQ(std::vector<std::int32_t>(ints.begin(), ints.end()), want);
    std::vector<float> halved{1.0f, -0.25f};
    const auto lowered = bounce::convert_to_24_bit(halved, 0.5f);
    EXPECT_EQ(lowered[0], 4194304);  // 4194303.5, away from zero
    // -0.25 * 0.5 * 8388607 = -1048575.875, so the gain is applied before rounding to the nearest
    // integer.
    EXPECT_EQ(lowered[1], -1048576);
}

TEST(BounceFile, NamesTheFileAfterItsSource) {
    // Only the last extension goes, then a single " bounced <digits>" ending, so "A bounced 1
    // bounced 12" keeps its first number. An ending with no digits, or with other characters after
    // them, belongs to the name. A name that is empty or not valid UTF-8 falls back to "track".
    const std::pair<const char*, const char*> bases[] = {
        {"/show/Song.wav", "Song"},
        {"/show/take.1.flac", "take.1"},
        {"/show/Intro bounced 2.flac", "Intro"},
        {"/show/A bounced 1 bounced 12.flac", "A bounced 1"},
        {"/show/Intro bounced .wav", "Intro bounced "},
        {"/show/Intro bounced 2a.wav", "Intro bounced 2a"},
        {"/show/.hidden", ".hidden"},
        {"/show/README", "README"},
        {"/show/..", ".."},
        {"/show/", "track"},
        {"/show/\xff\xfe.wav", "track"},
    };
    for (const auto& [path, base] : bases) EXPECT_EQ(bounce::bounce_base_name(path), base) << path;

    TempFolder folder("bounce-names");
    const std::vector<std::byte> bytes{std::byte{1}, std::byte{2}, std::byte{3}};
    // Number 1 is taken beforehand, so the writer has to move on to 2 rather than overwrite it.
    write_bytes(folder.path() / "Song bounced 1.flac", bytes);
    const auto second = bounce::write_bounce_file(folder.path() / "Song.wav", bytes);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, folder.path() / "Song bounced 2.flac");
    EXPECT_EQ(read_bytes(*second), bytes);
    fs::remove(folder.path() / "Song bounced 1.flac");
    // The source is now itself a bounce: its ending is stripped back to "Song", and the lowest
    // free number is used, filling the gap at 1 although 2 exists.
    EXPECT_EQ(bounce::write_bounce_file(*second, bytes).value_or(""), folder.path() / "Song bounced 1.flac");
    EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"Song bounced 1.flac", "Song bounced 2.flac"}));

    // Failures leave nothing behind: a missing folder, a name too long, a part file that cannot
    // be written (a folder stands in its way).
    EXPECT_EQ(bounce::write_bounce_file(folder.path() / "gone" / "Song.wav", bytes).error(), std::errc::no_such_file_or_directory);
    // The source name has 254 bytes and fits the usual limit of 255, but " bounced 1.flac" adds 15
    // to the 250-byte base, so only the output name is too long.
    EXPECT_EQ(bounce::write_bounce_file(folder.path() / (std::string(250, 'x') + ".wav"), bytes).error(),
              std::errc::filename_too_long);
    fs::create_directory(folder.path() / "Blocked bounced 1.flac.part");
    EXPECT_EQ(bounce::write_bounce_file(folder.path() / "Blocked.wav", bytes).error(), std::errc::is_a_directory);
    // The folder standing in the way was not made by the writer and has to survive its cleanup.
    EXPECT_EQ(names_in(folder.path()),
              (std::set<std::string>{"Song bounced 1.flac", "Song bounced 2.flac", "Blocked bounced 1.flac.part"}));
}

TEST(BounceJob, RefusesWithTheOperatorsTextAndWritesNothing) {
    TempFolder folder("bounce-refusals");
    const fs::path six = folder.path() / "six.wav";
    analytics_test::write_float_wav(six, 48000, 6, std::vector<float>(6 * 1000, 0.1f));
    const AudioTrack good = constant_track(folder.path(), 2000);
    struct Case {
        const char* name;
        AudioTrack track;
        const char* text;
    };
    // Each case copies a track that would bounce and spoils one thing through back(), so the
    // expected text can be put down to that change.
    std::vector<Case> cases;
    cases.push_back({"not analysed", good, "Analyze the track first"});
    cases.back().track.sourceinfo.reset();
    cases.push_back({"no frames", good, "Analyze the track first"});
    cases.back().track.sourceinfo->frames = 0;
    cases.push_back({"no rate", good, "Analyze the track first"});
    cases.back().track.sourceinfo->samplerate = 0;
    // The stated analysis is complete, so the refusal has to come from opening the file.
    cases.push_back({"missing file", track_over(folder.path() / "gone.wav", 2000, 48000, 1), "could not open file"});
    cases.push_back({"six channels", track_over(six, 1000, 48000, 6), "Only mono and stereo files can be bounced (6 channels)"});
    cases.push_back({"start at end", good, "Nothing to bounce: end is not after start"});
    // 10 ms lies inside the file's 41.7 ms, so it is the empty range that is refused, not a
    // position past the end.
    cases.back().track.start = cases.back().track.end = Duration::from_millis(10);
    cases.push_back({"start after end", good, "Nothing to bounce: end is not after start"});
    cases.back().track.start = Duration::from_millis(20);
    cases.back().track.end = Duration::from_millis(10);
    cases.push_back({"start past what decodes", good, "Decoded no audio"});
    // The analysis claims a full second, which makes a start at 500 ms look valid. The file holds
    // 2000 frames, about 41.7 ms, so the lack of audio only shows once decoding has run.
    cases.back().track.sourceinfo->frames = 48000;
    cases.back().track.start = Duration::from_millis(500);

    for (const auto& c : cases) {
        // The cancel flag is null here, and the job still has to report each refusal as a failure.
        const auto result = bounce::bounce_track({c.track, -60.0, nullptr});
        EXPECT_EQ(result.kind, bounce::BounceResult::Kind::Failed) << c.name;
        EXPECT_EQ(result.message, c.text) << c.name;
    }
    // Checked once after all the cases: neither a FLAC nor a part file may remain from any of
    // them.
    EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"constant.wav", "six.wav"}));
}

TEST(BounceJob, WritesTheFlacBesideItsSourceLoweredToMinusOneDbtp) {
    struct Case {
        double peak_db;
        double reduction_db;
    };
    // One peak above the ceiling, which has to come down by 3 dB to -1, and one below it, which
    // has to pass unchanged.
    for (const Case c : {Case{2.0, 3.0}, Case{-6.0, 0.0}}) {
        SCOPED_TRACE(c.peak_db);
        TempFolder folder("bounce-done");
        const fs::path source = folder.path() / "Song.wav";
        std::vector<float> sine(2 * 24000);
        const auto amplitude = static_cast<float>(std::pow(10.0, c.peak_db / 20.0));
        for (std::size_t n = 0; n < 24000; ++n) {
            // At 100 Hz a period is 480 frames and the crest falls exactly on frame 120 of it, so
            // the sample peak equals the amplitude. Of the 50 periods only those at the edges are
            // shaped by the 256-frame ramps, so the full peak survives the render.
            sine[2 * n] = sine[2 * n + 1] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * 100.0 * n / 48000.0));
        }
        analytics_test::write_float_wav(source, 48000, 2, sine);
        const AudioTrack track = track_over(source, 24000, 48000, 2);

        const auto cancel = std::make_shared<std::atomic<bool>>(false);
        const auto result = bounce::bounce_track({track, -60.0, cancel});
        ASSERT_EQ(result.kind, bounce::BounceResult::Kind::Done) << result.message;
        const auto& outcome = result.outcome;
        EXPECT_EQ(outcome.path, (folder.path() / "Song bounced 1.flac").string());
        EXPECT_NEAR(outcome.reduction_db, c.reduction_db, 0.01);
        EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"Song.wav", "Song bounced 1.flac"}));
        // The reported checksum has to match one taken afresh from the finished file.
        EXPECT_EQ(outcome.checksum, tolvane::engine::file_checksum_and_hash(outcome.path)->checksum);
        const auto& info = outcome.analysis.source_info;
        EXPECT_EQ(info.codec, "FLAC");
        EXPECT_EQ(info.channels, 2u);
        EXPECT_EQ(info.samplerate, 48000u);
        EXPECT_EQ(info.frames, 24000u);
        // The expected peak is -1 dB for the loud case and -6 dB for the quiet one. A missing peak
        // counts as 0.0, which is far outside the tolerance for both.
        EXPECT_NEAR(info.truepeakdb.value_or(0.0), std::min(c.peak_db, -1.0), 0.05);

        // The file decodes, MD5 checked, to the render lowered and converted.
        const std::atomic<bool> no_cancel{false};
        auto render = bounce::render_track_audio(track, no_cancel);
        ASSERT_TRUE(render);
        // The level follows from the true peak of the render, after the edges are shaped, not from
        // the source file. Repeating the same steps here lets the file be compared with them bit
        // for bit.
        const bounce::BounceLevel level = bounce::bounce_level(bounce::render_true_peak(*render));
        const auto want = bounce::convert_to_24_bit(render->samples, level.gain);
        const DecodedFlac decoded = decode_flac(read_bytes(outcome.path));
        EXPECT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.metadata_blocks, 1u);
        // With both end iterators given, a decode that is too short or too long fails as well.
        EXPECT_TRUE(std::equal(want.begin(), want.end(), decoded.samples.begin(), decoded.samples.end()));

        // A second bounce of the same source takes the next number.
        EXPECT_EQ(bounce::bounce_track({track, -60.0, cancel}).outcome.path, (folder.path() / "Song bounced 2.flac").string());
    }
}

TEST(BounceJob, CancelsAndFailuresAtTheEndRemoveTheFile) {
    TempFolder folder("bounce-ends");
    const AudioTrack track = constant_track(folder.path(), 4000);
    const auto cancel = std::make_shared<std::atomic<bool>>(false);
    std::string thread_name;
    // Wraps the real analysis to note the thread it runs on and to check that the file is already
    // on disk by then. That shows the later absence of the file is a removal, not a file that was
    // never written.
    const auto analysed = [&](const std::string& path, double threshold, std::uint32_t checksum) {
        // Linux limits a thread name to 16 bytes with its terminator, so this buffer holds any
        // name.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        thread_name = name;
        EXPECT_TRUE(fs::exists(path));
        return bounce::analyze_bounced_file(path, threshold, checksum);
    };
    struct Case {
        const char* name;
        bool cancel_before;
        bounce::AnalyzeBounce analyze;
        bounce::BounceResult::Kind kind;
        // Compared as a prefix, because one message ends in a path; an empty text therefore
        // accepts any message.
        const char* text;
    };
    const Case cases[] = {
        {"cancelled before it starts", true, analysed, bounce::BounceResult::Kind::Cancelled, ""},
        {"cancelled during the analysis", false,
         [&](const std::string& path, double threshold, std::uint32_t checksum) {
             // The flag rises inside the analysis, which is not given it and runs to its normal
             // end. The job has to look at the flag again afterwards and drop a result that is
             // otherwise good.
             cancel->store(true);
             return analysed(path, threshold, checksum);
         },
         bounce::BounceResult::Kind::Cancelled, ""},
        {"the analysis fails", false,
         [](const std::string& path, double, std::uint32_t) -> core::expected<bounce::BounceOutcome, std::string> {
             return core::unexpected("could not open file: " + path);
         },
         bounce::BounceResult::Kind::Failed, "could not open file: "},
        {"the analysis throws", false,
         [](const std::string&, double, std::uint32_t) -> core::expected<bounce::BounceOutcome, std::string> {
             // The exception must not escape the job: it becomes a failure whose message opens
             // with a fixed text, not with the exception's own.
             throw std::runtime_error("a worker failed");
         },
         bounce::BounceResult::Kind::Failed, "Bounce failed unexpectedly"},
    };
    for (const auto& c : cases) {
        // All the cases share one flag, and the cancel during the analysis leaves it true, so it
        // is set anew each time.
        cancel->store(c.cancel_before);
        const auto result = bounce::bounce_track({track, -60.0, cancel}, c.analyze);
        EXPECT_EQ(result.kind, c.kind) << c.name;
        EXPECT_TRUE(result.message.starts_with(c.text)) << c.name << ": " << result.message;
        EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"constant.wav"}) << c.name;
    }
    // The name stays empty unless `analysed` has run, so this also proves that the job reached the
    // analysis, on a thread named "bounce".
    EXPECT_EQ(thread_name, "bounce");
}


// Where the open descriptor of this process on `path` stands, by its /proc entry; none when no
// descriptor is open on it.
std::optional<std::uint64_t> read_position_of(const fs::path& path) {
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // A descriptor can close between the listing and this call; the error code turns that into
        // a mismatch instead of an exception. The link holds the resolved absolute path, so `path`
        // has to be given in that form.
        if (fs::read_symlink(entry.path(), ec) != path) continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        std::string key;
        std::uint64_t position = 0;
        // The entry opens with "pos:" and the offset. If the descriptor has closed meanwhile, the
        // read fails and the search goes on.
        if (info >> key >> position && key == "pos:") return position;
    }
    return std::nullopt;
}

// A cancel while decoding stops the decode at the next block: the source holds half an hour of
// silence (a sparse file), far more than a test waits for, and the cancel comes once the reader
// has moved into it; the bounce ends long before it could have read the file through.
TEST(BounceJob, ACancelWhileDecodingStopsAtTheNextBlock) {
    TempFolder folder("bounce-decoding");
    const fs::path source = folder.path() / "long.wav";
    constexpr std::uint64_t frames = 48000ull * 60 * 30;
    // 86,400,000 mono frames of 2 bytes make 172,800,000 bytes, which fits the 32-bit size fields
    // of a WAV header.
    constexpr std::uint32_t data_bytes = static_cast<std::uint32_t>(frames * 2);
    {
        std::ofstream out(source, std::ios::binary);
        std::vector<char> header(44);
        // Copies the low `bytes` bytes of `v`, which gives the little-endian fields of WAV on a
        // little-endian host.
        const auto put = [&](std::size_t at, std::uint32_t v, int bytes) { std::memcpy(header.data() + at, &v, static_cast<std::size_t>(bytes)); };
        std::memcpy(header.data(), "RIFF", 4);
        put(4, 36 + data_bytes, 4);
        std::memcpy(header.data() + 8, "WAVEfmt ", 8);
        put(16, 16, 4);
        put(20, 1, 2);
        put(22, 1, 2);
        put(24, 48000, 4);
        put(28, 96000, 4);
        put(32, 2, 2);
        put(34, 16, 2);
        std::memcpy(header.data() + 36, "data", 4);
        put(40, data_bytes, 4);
        out.write(header.data(), static_cast<std::streamsize>(header.size()));
    }
    // The block above has closed the stream by now, so the header is on disk before the file
    // grows. The added range reads as zeros, which is silence in 16-bit PCM.
    fs::resize_file(source, 44 + std::uint64_t{data_bytes});
    const auto cancel = std::make_shared<std::atomic<bool>>(false);
    bounce::BounceResult result;
    std::atomic<bool> ended{false};
    std::thread bouncer([&] {
        // `result` is a plain object written by this thread, so the test reads it only after
        // join(); the atomic `ended` is what the loop below may poll.
        result = bounce::bounce_track({track_over(source, frames, 48000, 1), -60.0, cancel});
        ended = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Past the 44-byte header and 64 KiB of data, so a first read that only inspects the header
    // does not count as decoding. An early end of the bounce or the deadline also leaves the loop.
    while (!ended && read_position_of(source).value_or(0) <= 44 + 65536 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Taken before the cancel is set: if the bounce had already ended or never got going, the
    // cancel would prove nothing about stopping a decode.
    const bool decoding = !ended && std::chrono::steady_clock::now() < deadline;
    cancel->store(true);
    // The join has to precede the ASSERT, which returns from the test on failure; destroying a
    // thread that is still joinable would terminate the process.
    bouncer.join();
    ASSERT_TRUE(decoding) << "the bounce never read into its source: " << result.message;
    EXPECT_EQ(result.kind, bounce::BounceResult::Kind::Cancelled) << result.message;
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"long.wav"});
}

}  // namespace
}  // namespace bounce_test
