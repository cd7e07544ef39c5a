// Opening a track for playback: source, first-sample seek, converter, ring size and first fill.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/playback/track_file_open.hpp"
#include "engine/playback/track_state.hpp"
#include "log_capture.hpp"
#include "media.hpp"
#include "support/temp_folder.hpp"

namespace playback = tolvane::engine::playback;
namespace fs = std::filesystem;
using sources_test::LogCapture;

namespace {

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class TrackOpen : public testing::Test {
protected:
    // Stereo 48 kHz, 2 s; the left sample names its frame (modulo 16384), the right is its negative.
    std::string ramp_file() {
        const auto path = dir_.path / "ramp.wav";
        sources_test::write_pcm16_wav(path, 48000, 2, 96000, [](std::uint32_t n, unsigned c) {
            const int v = static_cast<int>(n % 16384);
            return c == 0 ? v : -v;
        });
        return path.string();
    }

    static playback::TrackFileOpenJob job(std::string path, std::uint64_t first_sample = 0) {
        playback::TrackFileOpenJob job;
        job.path = std::move(path);
        job.decode_ahead = core::Duration::from_millis(3000);
        job.track_id = "track-a";
        job.first_sample = first_sample;
        job.sample_rate = 48000;
        return job;
    }

    const test_support::TempFolder dir_;
};

TEST_F(TrackOpen, SameRateFilesNeedNoConverterAndStartHalfASecondAhead) {
    auto opened = playback::open_track_file_task(job(ramp_file()));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->channels, 2u);
    EXPECT_FALSE(opened->feeder->resampler);
    EXPECT_EQ(opened->ring->capacity, 524288u);  // 3 s x 48000 x 2 = 288000, rounded up
    EXPECT_EQ(opened->ring->available(), 48000u);  // half a second of both channels
    EXPECT_EQ(opened->ring->at(0), 0.0f);
    EXPECT_EQ(opened->ring->at(2 * 100), 100.0f / 32768.0f);
}

TEST_F(TrackOpen, TheFirstSampleSeekIsExact) {
    auto opened = playback::open_track_file_task(job(ramp_file(), 30001));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->ring->at(0), static_cast<float>(30001 % 16384) / 32768.0f);
    EXPECT_EQ(opened->ring->at(1), -static_cast<float>(30001 % 16384) / 32768.0f);
}

TEST_F(TrackOpen, OtherRatesGetAConverterAndImpossibleRatiosFail) {
    auto opened = playback::open_track_file_task(job(sources_test::media("mono_1k.wav").string()));
    ASSERT_TRUE(opened);
    ASSERT_TRUE(opened->feeder->resampler);
    EXPECT_DOUBLE_EQ(opened->feeder->resampler->ratio, 48000.0 / 44100.0);
    EXPECT_EQ(opened->channels, 1u);  // a mono file keeps one channel per frame in its ring

    const auto low = dir_.path / "low.wav";
    sources_test::write_pcm16_wav(low, 4000, 1, 4000, [](std::uint32_t, unsigned) { return 0; });
    auto far = job(low.string());
    far.sample_rate = 1536000;
    LogCapture log;
    EXPECT_FALSE(playback::open_track_file_task(far));
    const auto errors = log.records("failed to create resampler");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(LogCapture::field(errors[0], "err"), "SRC ratio outside [1/256, 256] range.");
}

TEST_F(TrackOpen, AFileThatCannotOpenIsLoggedAndNothingPlays) {
    LogCapture log;
    EXPECT_FALSE(playback::open_track_file_task(job((dir_.path / "gone.flac").string())));
    const auto errors = log.records("failed to open audio file");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(LogCapture::field(errors[0], "err"), "could not open file");
}

// While it lives, the process has exactly `left` descriptors free: the soft limit is lowered and
// the rest filled.
class FreeDescriptors {
public:
    explicit FreeDescriptors(int left) {
        ::getrlimit(RLIMIT_NOFILE, &old_);
        rlimit lowered = old_;
        lowered.rlim_cur = std::min<rlim_t>(old_.rlim_cur, 1024);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        const int base = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (base >= 0) fillers_.push_back(base);
        for (int fd; base >= 0 && (fd = ::dup(base)) >= 0;) fillers_.push_back(fd);
        for (int i = 0; i < left && !fillers_.empty(); ++i) {
            ::close(fillers_.back());
            fillers_.pop_back();
        }
    }
    ~FreeDescriptors() {
        for (const int fd : fillers_) ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &old_);
    }
    FreeDescriptors(const FreeDescriptors&) = delete;
    FreeDescriptors& operator=(const FreeDescriptors&) = delete;

private:
    rlimit old_{};
    std::vector<int> fillers_;
};

// How many descriptors an open reader of `path` holds.
int descriptors_held_by_reader(const fs::path& path) {
    const auto count = [] {
        return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
    };
    const int before = count();
    auto reader = playback::open_audio_reader(path);
    return reader ? count() - before : -1;
}

TEST_F(TrackOpen, AStartThatCannotSeekIsLoggedAndNothingPlays) {
    // An ADPCM file seeks by opening the file again; with no descriptor left for that second open
    // the seek fails, after the first open went through.
    const fs::path adpcm = sources_test::media("ms_adpcm.wav");
    const int held = descriptors_held_by_reader(adpcm);
    ASSERT_GT(held, 0);
    {
        // The sanitizers check a virtual call against the memory map, which they read through a
        // descriptor: the calls the limited open makes are made once while descriptors are free.
        LogCapture warm;
        (void)playback::open_track_file_task(job(adpcm.string(), 30000));
        (void)playback::open_track_file_task(job((dir_.path / "gone.wav").string()));
    }
    LogCapture log;
    {
        FreeDescriptors limit(held);
        EXPECT_FALSE(playback::open_track_file_task(job(adpcm.string(), 30000)));
    }
    EXPECT_EQ(log.count("failed to open audio file"), 0u) << "the first open went through";
    const auto errors = log.records("failed to seek audio file");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(LogCapture::field(errors[0], "path"), adpcm.string());
    // A start at the beginning needs no seek and plays under the same limit.
    FreeDescriptors limit(held);
    EXPECT_TRUE(playback::open_track_file_task(job(adpcm.string())));
}

TEST(TrackRing, DecodeAheadIsClampedAndRoundedToAPowerOfTwo) {
    EXPECT_EQ(playback::track_ring_request(core::Duration::from_millis(100), 48000, 2), 57600u);
    EXPECT_EQ(playback::SampleRing(57600).capacity, 65536u);
    EXPECT_EQ(playback::track_ring_request(core::Duration::from_secs(60), 48000, 2), 2880000u);
    EXPECT_EQ(playback::SampleRing(2880000).capacity, 4194304u);
}

TEST(TrackOpenClick, BeatsTempoPresetAndStartBeyondTheEnd) {
    playback::TrackFileOpenJob job;
    job.click = playback::ClickParameters{};
    job.click->tempo = 120;
    job.click->beats = 4;
    job.click->beats_per_bar = 4;
    job.decode_ahead = core::Duration::from_secs(1);
    job.sample_rate = 48000;
    auto opened = playback::open_track_file_task(job);
    ASSERT_TRUE(opened);
    auto& click = std::get<playback::ClickSource>(opened->feeder->source);
    EXPECT_EQ(click.samples_per_beat, 24000.0);
    EXPECT_EQ(click.total, 96000u);
    EXPECT_EQ(click.beats_per_bar, 4u);
    EXPECT_EQ(opened->channels, 1u);
    EXPECT_EQ(opened->ring->available(), 24000u);

    job.click->preset = playback::ClickSound::FullRange;  // never an accent
    job.first_sample = 500000;
    opened = playback::open_track_file_task(job);
    ASSERT_TRUE(opened);
    auto& silent = std::get<playback::ClickSource>(opened->feeder->source);
    EXPECT_EQ(silent.beats_per_bar, 0u);
    EXPECT_EQ(silent.position, silent.total);
    EXPECT_EQ(opened->ring->available(), 0u);
    EXPECT_TRUE(opened->ring->producer_done);
}

// A file that changes under its track as it plays (truncated, or written over in place with the
// same header and length, as an editor saves a re-export, also when it sets the old modification
// time back) tells the track, so that the cue's early stop is said, and nothing read after the
// change reaches the ring: the desk cannot tell a cut from a rewrite under way, so a cut past the
// track's end stops it too. A file that stays whole ends where it ends, as does one replaced by
// another file (the open one still reads whole), and one whose bytes stayed while what the file
// system says of it moved (a touch, a copy onto itself, an identical copy renamed over it, a
// remount's new inode). The track's record is the file as analysed; a change before the open (a
// play after the change) is judged at the first block and told as well.
TEST_F(TrackOpen, AFileChangedWhileItPlaysTellsItsTrack) {
    enum class Change { None, Truncate, Replace, WriteOver, WriteOverKeepingTime, Touch, CopyOntoItself, IdenticalRename, Remount };
    struct Case {
        const char* what;
        Change change;
        bool before_open;
        std::uint64_t end_sample;  // 0: the file's end
        playback::SourceCut told;
    };
    const Case cases[] = {
        {"whole", Change::None, false, 0, playback::SourceCut::None},
        {"truncated to its first second", Change::Truncate, false, 0, playback::SourceCut::Shortened},
        {"replaced by a shorter file", Change::Replace, false, 0, playback::SourceCut::None},
        {"cut past the track's end at 0.9 s", Change::Truncate, false, 43200, playback::SourceCut::Shortened},
        {"written over in place, louder", Change::WriteOver, false, 0, playback::SourceCut::Shortened},
        {"written over in place, the time set back", Change::WriteOverKeepingTime, false, 0, playback::SourceCut::Shortened},
        {"written over before the play", Change::WriteOver, true, 0, playback::SourceCut::Shortened},
        {"touched", Change::Touch, false, 0, playback::SourceCut::None},
        {"copied onto itself", Change::CopyOntoItself, false, 0, playback::SourceCut::None},
        {"an identical copy renamed over it", Change::IdenticalRename, false, 0, playback::SourceCut::None},
        {"touched before the play", Change::Touch, true, 0, playback::SourceCut::None},
        {"copied onto itself before the play", Change::CopyOntoItself, true, 0, playback::SourceCut::None},
        {"an identical copy renamed over it before the play", Change::IdenticalRename, true, 0, playback::SourceCut::None},
        {"remounted before the play (new inode, same times)", Change::Remount, true, 0, playback::SourceCut::None},
    };
    for (const Case& c : cases) {
        const std::string path = ramp_file();
        // Written a while ago, as a show's files are: a change now gets another modification time.
        const timespec an_hour_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), an_hour_ago, 0), 0);
        const auto sums = tolvane::engine::file_checksum_and_hash(path);
        ASSERT_TRUE(sums) << c.what;
        auto j = job(path);
        j.end_sample = c.end_sample;
        j.recorded = {tolvane::engine::file_fingerprint(path), sums->checksum};
        const auto change = [&] {
            const auto bytes = file_bytes(path);
            if (c.change == Change::Truncate) fs::resize_file(path, 44 + 48000 * 4);
            if (c.change == Change::Replace) {
                sources_test::write_pcm16_wav(path + ".new", 48000, 2, 4800, [](std::uint32_t, unsigned) { return 0; });
                fs::rename(path + ".new", path);
            }
            if (c.change == Change::WriteOver || c.change == Change::WriteOverKeepingTime) {
                // Every sample at 28672 (0.875), where the ramp stays under 0.5.
                std::vector<std::int16_t> loud(96000 * 2, 28672);
                const int fd = ::open(path.c_str(), O_WRONLY);
                ASSERT_GE(fd, 0);
                ASSERT_EQ(::pwrite(fd, loud.data(), loud.size() * 2, 44), static_cast<ssize_t>(loud.size() * 2));
                ::close(fd);
            }
            if (c.change == Change::WriteOverKeepingTime || c.change == Change::Touch) {
                const timespec when[2] = {{::time(nullptr) - 3600, 0},
                                          {c.change == Change::Touch ? ::time(nullptr) : ::time(nullptr) - 3600, 0}};
                ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), when, 0), 0);
            }
            if (c.change == Change::CopyOntoItself) write_bytes(path, bytes);  // cp truncates and writes
            if (c.change == Change::IdenticalRename || c.change == Change::Remount) {
                write_bytes(path + ".new", bytes);
                if (c.change == Change::Remount) {
                    ASSERT_EQ(::utimensat(AT_FDCWD, (path + ".new").c_str(), an_hour_ago, 0), 0);
                }
                fs::rename(path + ".new", path);
            }
        };
        if (c.before_open) change();
        auto opened = playback::open_track_file_task(j);
        ASSERT_TRUE(opened) << c.what;
        auto state = std::make_shared<playback::TrackState>();
        auto prepared = playback::prepared_track(state, std::move(*opened));
        if (!c.before_open) change();
        auto& feeder = static_cast<playback::TrackFeeder&>(*prepared.feeder);
        float loudest = 0.0f;
        std::uint64_t frames = 0;
        for (int i = 0; i < 1000 && !prepared.ring->producer_done; ++i) {
            const auto written = prepared.ring->written.load();
            for (auto k = prepared.ring->read.load(); k < written; ++k) loudest = std::max(loudest, std::abs(prepared.ring->at(k)));
            frames += (written - prepared.ring->read.load()) / 2;
            prepared.ring->read.store(written);  // the mixer took it all
            playback::feed_track(feeder, 48000);
        }
        for (auto k = prepared.ring->read.load(); k < prepared.ring->written.load(); ++k)
            loudest = std::max(loudest, std::abs(prepared.ring->at(k)));
        frames += (prepared.ring->written.load() - prepared.ring->read.load()) / 2;
        ASSERT_TRUE(prepared.ring->producer_done) << c.what;
        EXPECT_EQ(static_cast<playback::SourceCut>(state->source_cut.load()), c.told) << c.what;
        EXPECT_LT(loudest, 0.5f) << c.what << ": samples written after the open reached the ring";
        if (c.told == playback::SourceCut::None && c.change != Change::Replace) {
            EXPECT_EQ(frames, 96000u) << c.what << ": the track did not play to its end";
        }
    }
}

// A file whose damage ends its decode before the length it declares stops its track early, and
// the track is told so that the operator hears why, unless its analysis already told of it. A
// damaged FLAC frame is skipped and the rest plays.
TEST_F(TrackOpen, AFileThatEndsShortOfItsLengthForDamageTellsItsTrack) {
    struct Case {
        const char* what;
        std::size_t scrambled;  // bytes from the middle of the file on
        bool analysed;
        playback::SourceCut told;
        double min_seconds;
    };
    const Case cases[] = {
        {"sound", 0, false, playback::SourceCut::None, 5.0},
        {"a frame damaged", 600, false, playback::SourceCut::None, 4.85},
        {"a stretch of frames damaged", 120000, false, playback::SourceCut::Unreadable, 3.8},
        {"a stretch of frames damaged, analysed", 120000, true, playback::SourceCut::None, 3.8},
    };
    for (const Case& c : cases) {
        std::string bytes = file_bytes(sources_test::media("long.flac").string());
        std::uint32_t noise = 1;
        for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + c.scrambled; ++i) {
            noise = noise * 1664525u + 1013904223u;
            bytes[i] = static_cast<char>(noise >> 24);
        }
        const std::string path = (dir_.path / "damaged.flac").string();
        write_bytes(path, bytes);
        auto j = job(path);
        j.sample_rate = 44100;
        if (c.analysed) j.recorded = {tolvane::engine::file_fingerprint(path), 1};
        auto opened = playback::open_track_file_task(j);
        ASSERT_TRUE(opened) << c.what;
        auto state = std::make_shared<playback::TrackState>();
        auto prepared = playback::prepared_track(state, std::move(*opened));
        auto& feeder = static_cast<playback::TrackFeeder&>(*prepared.feeder);
        std::uint64_t samples = 0;
        for (int i = 0; i < 1000 && !prepared.ring->producer_done; ++i) {
            samples += prepared.ring->written.load() - prepared.ring->read.load();
            prepared.ring->read.store(prepared.ring->written.load());  // the mixer took it all
            playback::feed_track(feeder, 44100);
        }
        samples += prepared.ring->written.load() - prepared.ring->read.load();
        ASSERT_TRUE(prepared.ring->producer_done) << c.what;
        EXPECT_EQ(static_cast<playback::SourceCut>(state->source_cut.load()), c.told) << c.what;
        EXPECT_GE(static_cast<double>(samples) / 2 / 44100, c.min_seconds - 0.001) << c.what;
    }
}

TEST(TrackOpenPrepared, StartsAtTheVolumeOfTheMomentWithoutAStopFade) {
    auto state = std::make_shared<playback::TrackState>();
    state->volume = 0.5;
    state->output_volume = 0.8;
    state->linked_output_volume = 0.25;
    playback::OpenedTrack opened;
    opened.ring = std::make_shared<playback::SampleRing>(16);
    opened.channels = 2;
    const auto prepared = playback::prepared_track(state, std::move(opened));
    EXPECT_DOUBLE_EQ(prepared.current_volume, 0.1);
    EXPECT_FALSE(prepared.stop_fade_remaining);
    EXPECT_EQ(prepared.stop_fade_length, 256u);
    EXPECT_EQ(prepared.channel_count, 2u);
    EXPECT_EQ(prepared.track_state, state);
}

}  // namespace
