#include "engine/playback/feeder.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cmath>
#include <map>
#include <thread>
#include <samplerate.h>

#include "core/log.hpp"
#include "core/unique_fd.hpp"
#include "engine/playback/dropout_counters.hpp"
#include "engine/playback/feeder_thread.hpp"
#include "engine/playback/track_state.hpp"
#include "platform/realtime_priority.hpp"
#include "runtime/thread_recv.hpp"

namespace tolvane::engine::playback {
namespace {

// How long a woken feeder lets the sender of a new job run before it tops the rings up.
constexpr auto new_job_pause = std::chrono::milliseconds(2);
// libsamplerate's error numbers for a ratio outside 1/256..256 and a bad channel count (its
// header keeps the names private; src_strerror gives their texts).
constexpr int converter_bad_ratio = 6;
constexpr int converter_bad_channel_count = 11;

void append_pending(TrackFeeder& job, const float* samples, std::size_t count) {
    // Compact once the consumed front outweighs what is left, so the queue never grows for long.
    if (job.pending_head != 0 && job.pending_head >= job.pending_count()) {
        job.pending_samples.erase(job.pending_samples.begin(),
                                  job.pending_samples.begin() + static_cast<std::ptrdiff_t>(job.pending_head));
        job.pending_head = 0;
    }
    job.pending_samples.insert(job.pending_samples.end(), samples, samples + count);
}

void clear_pending(TrackFeeder& job) {
    job.pending_samples.clear();
    job.pending_head = 0;
}

// Runs the whole of `input` through the converter and appends everything it gives back.
bool resample(TrackFeeder& job, std::span<const float> input) {
    Resampler& resampler = *job.resampler;
    const long channels = resampler.channels;
    long frames_left = static_cast<long>(input.size()) / channels;
    const float* in = input.data();
    const auto room = static_cast<long>(std::ceil(static_cast<double>(frames_left) * resampler.ratio)) + 1;
    resampler.output.resize(static_cast<std::size_t>(room * channels));
    while (frames_left > 0) {
        SRC_DATA data{};
        data.data_in = in;
        data.input_frames = frames_left;
        data.data_out = resampler.output.data();
        data.output_frames = room;
        data.src_ratio = resampler.ratio;
        data.end_of_input = 0;
        if (const int error = src_process(resampler.state.get(), &data); error != 0) {
            TLOG_WARN(feeder_log_target, "resampler failed; ending track early", core::log::kv("track", job.track_label),
                      core::log::kv("err", std::string_view(src_strerror(error))));
            return false;
        }
        append_pending(job, resampler.output.data(), static_cast<std::size_t>(data.output_frames_gen * channels));
        if (data.input_frames_used == 0 && data.output_frames_gen == 0) {
            break;  // the converter takes nothing more now; never spin
        }
        frames_left -= data.input_frames_used;
        in += data.input_frames_used * channels;
    }
    return true;
}

// The converter's tail at the end of the file. A failure drops what the flush collected.
void flush_resampler(TrackFeeder& job) {
    Resampler& resampler = *job.resampler;
    const long channels = resampler.channels;
    std::vector<float> collected;
    const float no_input = 0.0f;  // libsamplerate refuses a null input pointer even for no frames
    long room = 1;
    for (;;) {
        resampler.output.resize(static_cast<std::size_t>(room * channels));
        SRC_DATA data{};
        data.data_in = &no_input;
        data.input_frames = 0;
        data.data_out = resampler.output.data();
        data.output_frames = room;
        data.src_ratio = resampler.ratio;
        data.end_of_input = 1;
        if (src_process(resampler.state.get(), &data) != 0) {
            return;
        }
        if (data.output_frames_gen == 0) {
            break;
        }
        collected.insert(collected.end(), resampler.output.begin(), resampler.output.begin() + data.output_frames_gen * channels);
        room = static_cast<long>(feeder_piece);
    }
    append_pending(job, collected.data(), collected.size());
}

void produce_clicks(TrackFeeder& job, ClickSource& click) {
    const std::uint64_t n = std::min<std::uint64_t>(click.total - click.position, feeder_piece);
    if (n == 0) {
        job.done = true;
        return;
    }
    float piece[feeder_piece];
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t j = click.position + i;
        double beat = std::floor(static_cast<double>(j) / click.samples_per_beat);
        // Beats start on rounded positions; a beat whose start rounds down owns that sample, so
        // its first click sample is not lost to the beat before.
        if (std::llround((beat + 1) * click.samples_per_beat) <= static_cast<long long>(j)) {
            beat += 1;
        }
        const auto start = static_cast<std::uint64_t>(std::llround(beat * click.samples_per_beat));
        const std::uint64_t offset = j - start;
        const bool accent = click.beats_per_bar >= 2 && std::fmod(beat, click.beats_per_bar) == 0;
        const std::vector<float>& sound = accent ? click.accent_click : click.normal_click;
        piece[i] = offset < sound.size() ? sound[offset] : 0.0f;
    }
    click.position += n;
    append_pending(job, piece, n);
}

// At the end of the file: when it came before the track's end because the file was overwritten or
// truncated while it played, or a read failed, the track is told (its cue stops early; the
// operator must learn why). A file that stayed as it was ends where it ends.
void tell_cut(TrackFeeder& job, SourceCut cut) {
    if (const auto track = job.cut_short_to.lock()) {
        std::uint8_t none = 0;
        track->source_cut.compare_exchange_strong(none, static_cast<std::uint8_t>(cut));
    } else if (job.cut_untold == 0) {
        job.cut_untold = static_cast<std::uint8_t>(cut);
    }
}

// Whether the file the reader reads now holds other bytes than the track's analysis was made of.
// Hints that it may: a write the kernel reported (whatever time stamp the writer left), the file
// as opened already unlike the track's record, or the same file (inode) whose fingerprint moved
// since it was opened. A file replaced by another one (a save by rename) or removed leaves the
// open one as it was, which plays on. Only the content decides: a touch or an identical copy
// plays on, and the hint moves on with it. A file that cannot be read now (its mode changed)
// cannot be judged and plays on too. One stat of the path per block read, and a read of the whole
// file only when a hint moved: the feeder thread's, never the callback's.
bool file_changed(TrackFeeder& job, const AudioReader& reader) {
    if (!job.opened_as) return false;
    const bool at_open = std::exchange(job.check_at_first_block, false);
    const bool written = std::exchange(job.write_seen, false);
    const auto now = file_fingerprint(reader.path);
    if (!now || now->inode != job.opened_as->inode) return false;
    if (!at_open && !written && *now == *job.opened_as) return false;
    if (job.recorded.checksum == 0) {
        // No content to compare with (the track was never analysed): the metadata is all there is.
        return now->mtime_ns != job.opened_as->mtime_ns || now->size != job.opened_as->size;
    }
    const ContentCheck check = check_file_content(reader.path, job.recorded.checksum);
    if (check.verdict == ContentVerdict::Changed) return true;
    if (check.verdict == ContentVerdict::Same && check.now) job.opened_as = check.now;
    return false;
}

void check_file_end(TrackFeeder& job, const AudioReader& reader) {
    SourceCut cut = SourceCut::None;
    const bool ended_short = job.frames_wanted && *job.frames_wanted > reader.sample_rate / 4;
    if (reader.read_failed) {
        cut = SourceCut::Unreadable;
    } else if (ended_short && job.opened_as && fingerprint_moved(job.opened_as, file_fingerprint(reader.path)) &&
               (job.recorded.checksum == 0 ||
                check_file_content(reader.path, job.recorded.checksum).verdict != ContentVerdict::Same)) {
        cut = SourceCut::Shortened;
    } else if (ended_short && job.recorded.checksum == 0) {
        // The file as it was ended before the length it declares: damaged data its decoder could
        // not go on past. An analysed track's file was told of when its analysis decoded it.
        cut = SourceCut::Unreadable;
    }
    if (cut == SourceCut::None) return;
    TLOG_WARN(feeder_log_target, "audio file ended before its track as it played", core::log::kv("track", job.track_label),
              core::log::kv("path", reader.path.string()), core::log::kv("frames_missing", job.frames_wanted.value_or(0)),
              core::log::kv("unreadable", cut == SourceCut::Unreadable), core::log::kv("damaged", audio_reader_damage(reader)));
    tell_cut(job, cut);
}

void produce_from_file(TrackFeeder& job, AudioReader& reader) {
    const std::span<const float> block = read_audio_block(reader);
    if (block.empty()) {
        job.done = true;
        check_file_end(job, reader);
        if (job.resampler) {
            flush_resampler(job);
        }
        return;
    }
    // Judged after the read: a block read once the writing began may hold new samples, and is
    // dropped with the rest; the track ends with what its ring holds, as a file cut short does.
    if (file_changed(job, reader)) [[unlikely]] {
        job.done = true;
        TLOG_WARN(feeder_log_target, "audio file written over as it played; ending track early",
                  core::log::kv("track", job.track_label), core::log::kv("path", reader.path.string()));
        tell_cut(job, SourceCut::Shortened);
        return;
    }
    if (job.frames_wanted) {
        const std::uint64_t frames = block.size() / std::max<std::uint32_t>(reader.channels, 1);
        *job.frames_wanted -= std::min(*job.frames_wanted, frames);
    }
    if (!job.resampler) {
        append_pending(job, block.data(), block.size());
    } else if (!resample(job, block)) {
        job.done = true;
    }
}

void raise_thread_priority() {
    // Real-time where granted without rtkit: rtkit bounds a real-time thread's time between sleeps,
    // and filling every ring after a cue's start may decode for longer than that in one go. Else
    // a raised nice value, a step above the interface's, where the system allows it.
    if (platform::enter_realtime_mode(platform::audio_feeder_priority, "audio-feeder", false)) return;
    (void)platform::raise_nice(platform::audio_nice);
}

using TrackJobs = std::vector<std::unique_ptr<TrackFeeder>>;

// The kernel's reports of writes to the files this thread plays (modify, and close after a
// write), which come whatever modification time the writer sets afterwards. One inotify instance
// per feeder thread (a user gets few of them), one watch per file, shared by its tracks (the
// kernel gives a file's watch one descriptor per instance). Without inotify, or past its limit of
// watches, the fingerprint's hint is left alone. Feeder thread only.
class WriteWatch {
public:
    WriteWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

    void add(TrackFeeder& job) {
        const auto* reader = std::get_if<AudioReader>(&job.source);
        if (fd_.get() < 0 || !reader || !job.opened_as) return;
        job.write_watch = ::inotify_add_watch(fd_.get(), reader->path.c_str(), IN_MODIFY | IN_CLOSE_WRITE);
        if (job.write_watch >= 0) ++users_[job.write_watch];
    }

    void drop(const TrackFeeder& job) {
        const auto it = users_.find(job.write_watch);
        if (it == users_.end() || --it->second > 0) return;
        ::inotify_rm_watch(fd_.get(), job.write_watch);  // fails harmlessly for a file already gone
        users_.erase(it);
    }

    // Marks the tracks whose file was written since the last look.
    void mark(TrackJobs& jobs) {
        if (users_.empty()) return;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd_.get(), buffer, sizeof buffer);
            if (got <= 0) return;  // nothing more (EAGAIN)
            for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(got);) {
                inotify_event event;
                std::memcpy(&event, buffer + at, sizeof event);
                for (auto& job : jobs) job->write_seen |= job->write_watch == event.wd;
                at += sizeof(inotify_event) + event.len;
            }
        }
    }

private:
    core::UniqueFd fd_;
    std::map<int, int> users_;  // watch descriptor -> tracks using it
};

void add_job(TrackJobs& jobs, std::unique_ptr<FeederJob> job, WriteWatch& watch) {
    if (auto* feeder = dynamic_cast<TrackFeeder*>(job.get())) {
        job.release();
        jobs.emplace_back(feeder);
        watch.add(*feeder);
    }
}

// Moves waiting jobs into the list; false once the channel is closed and drained (the quit).
bool take_jobs(FeederJobReceiver& incoming, TrackJobs& jobs, WriteWatch& watch) {
    bool closed = false;
    while (auto job = incoming.try_recv(&closed)) {
        add_job(jobs, std::move(*job), watch);
    }
    return !closed;
}

// Refills every ring until none has room left or every job waits on its source; false when a
// quit request arrived meanwhile (filling may take a while and must not keep it waiting).
bool fill_rings(FeederPass& pass, TrackJobs& jobs, FeederJobReceiver& incoming, RetireQueue& drop_queue,
                WriteWatch& watch) {
    for (;;) {
        pass.more_work = false;
        watch.mark(jobs);
        std::erase_if(jobs, [&](const std::unique_ptr<TrackFeeder>& job) {
            if (refill_track_ring(pass, *job)) return false;
            watch.drop(*job);
            return true;
        });
        if (!pass.more_work) {
            return true;
        }
        const bool open = take_jobs(incoming, jobs, watch);
        drop_retired(drop_queue);
        if (!open) {
            return false;
        }
    }
}

void feeder_thread(FeederJobReceiver& incoming, RetireQueue& drop_queue, std::string device_name,
                   std::uint32_t sample_rate) {
    raise_thread_priority();
    FeederPass pass;
    pass.chunk_frames = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(sample_rate * 0.25));
    pass.device_name = std::move(device_name);
    WriteWatch watch;
    TrackJobs jobs;
    for (;;) {
        drop_retired(drop_queue);
        if (!take_jobs(incoming, jobs, watch) || !fill_rings(pass, jobs, incoming, drop_queue, watch)) {
            break;
        }
        const auto wait = jobs.empty() ? std::chrono::milliseconds(250) : std::chrono::milliseconds(20);
        auto job = runtime::recv_until(incoming, std::chrono::steady_clock::now() + wait);
        if (job) {
            add_job(jobs, std::move(*job), watch);
            // A job arrives holding half a second, sent by the UI thread in the middle of a cue's
            // start; woken at this raised priority, the top-up would take that thread's CPU and hold
            // the rest of the cue back from the mixer for milliseconds. The ring can wait this long.
            std::this_thread::sleep_for(new_job_pause);
        } else if (job.error() == runtime::RecvError::Closed) {
            break;
        }
    }
    jobs.clear();
    drop_retired(drop_queue);
}

}  // namespace

void ConverterDeleter::operator()(SRC_STATE_tag* state) const noexcept {
    src_delete(state);
}

core::expected<Resampler, std::string> create_resampler(std::uint32_t channels, std::uint32_t source_rate,
                                                        std::uint32_t output_rate) {
    const double ratio = source_rate == 0 ? 0.0 : static_cast<double>(output_rate) / source_rate;
    if (!(ratio >= 1.0 / 256 && ratio <= 256.0)) {
        return core::unexpected(std::string(src_strerror(converter_bad_ratio)));
    }
    if (channels < 1) {
        return core::unexpected(std::string(src_strerror(converter_bad_channel_count)));
    }
    int error = 0;
    SRC_STATE* state = src_new(SRC_SINC_MEDIUM_QUALITY, static_cast<int>(channels), &error);
    if (state == nullptr) {
        return core::unexpected(std::string(src_strerror(error)));
    }
    src_reset(state);
    Resampler resampler;
    resampler.state.reset(state);
    resampler.ratio = ratio;
    resampler.channels = channels;
    return resampler;
}

TrackFeeder::TrackFeeder(std::string label, FeedSource feed_source, std::optional<Resampler> converter,
                         std::shared_ptr<SampleRing> track_ring)
    : track_label(std::move(label)), source(std::move(feed_source)), resampler(std::move(converter)), ring(std::move(track_ring)) {}

std::uint32_t TrackFeeder::channels() const noexcept {
    if (const auto* reader = std::get_if<AudioReader>(&source)) {
        return std::max<std::uint32_t>(reader->channels, 1);
    }
    return 1;
}

void feed_track(TrackFeeder& job, std::uint64_t budget) {
    SampleRing& ring = *job.ring;
    if (ring.abandoned.load(std::memory_order_acquire) || ring.producer_done.load(std::memory_order_acquire)) {
        return;
    }
    for (;;) {
        if (job.pending_count() != 0 && budget != 0) {
            const std::uint64_t room = ring.free_space();
            if (room == 0) {
                return;
            }
            const std::uint64_t n = std::min<std::uint64_t>({job.pending_count(), room, budget});
            ring.push(std::span<const float>(job.pending_samples.data() + job.pending_head, n));
            job.pending_head += n;
            budget -= n;
            if (job.pending_count() == 0) {
                clear_pending(job);
            }
            continue;
        }
        if (job.done) {
            if (job.pending_count() == 0) {
                ring.producer_done.store(true, std::memory_order_release);
            }
            return;
        }
        if (budget == 0 || ring.free_space() == 0) {
            return;
        }
        if (auto* click = std::get_if<ClickSource>(&job.source)) {
            produce_clicks(job, *click);
        } else {
            produce_from_file(job, std::get<AudioReader>(job.source));
        }
    }
}

namespace {

// The ring underruns the mixer counted since the last look: logged and added to the device's disk
// dropouts.
void report_underruns(const FeederPass& pass, TrackFeeder& job) {
    const SampleRing& ring = *job.ring;
    const std::uint64_t episodes = ring.episodes.load(std::memory_order_acquire);
    if (episodes <= job.underruns_seen) return;
    TLOG_WARN(feeder_log_target, "audio ring underrun: playback gap, decode/disk too slow", core::log::kv("track", job.track_label),
              core::log::kv("episodes", episodes),
              core::log::kv("missed_samples", ring.missed_samples.load(std::memory_order_acquire)));
    const auto added = static_cast<std::uint32_t>(episodes - job.underruns_seen);
    update_dropout_counters(pass.device_name, [added](DropoutCounters& counters) { counters.disk += added; });
    job.underruns_seen = episodes;
}

}  // namespace

bool refill_track_ring(FeederPass& pass, TrackFeeder& job) {
    SampleRing& ring = *job.ring;
    if (ring.abandoned.load(std::memory_order_acquire)) {
        // A track that ran dry just before its end or its stop left a gap all the same.
        report_underruns(pass, job);
        return false;
    }
    const std::uint64_t budget = pass.chunk_frames * (std::holds_alternative<AudioReader>(job.source) ? job.channels() : 1);
    try {
        feed_track(job, budget);
    } catch (...) {
        TLOG_ERROR(feeder_log_target, "audio decoder panicked; ending track early", core::log::kv("track", job.track_label));
        job.done = true;
        clear_pending(job);
        ring.producer_done.store(true, std::memory_order_release);
    }
    if (!job.done && !ring.producer_done.load(std::memory_order_acquire) && ring.free_space() != 0) {
        pass.more_work = true;
    }
    report_underruns(pass, job);
    return true;
}

std::optional<FeederHandles> spawn_audio_feeder(const std::string& device_name, std::uint32_t sample_rate) {
    return start_feeder_thread(device_name, [device_name, sample_rate](FeederJobReceiver& incoming, RetireQueue& retire) {
        feeder_thread(incoming, retire, device_name, sample_rate);
    });
}

}  // namespace tolvane::engine::playback
