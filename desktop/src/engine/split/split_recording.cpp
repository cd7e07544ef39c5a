/*
 * Deals interleaved WAV data out to one mono file per channel in a single pass, with one input
 * block and one block per channel in memory. run_split_job puts split_recording on a worker
 * thread, which takes the layouts from check_split_inputs, creates the folder and the part files,
 * then reads and distributes block by block. Headers can be written first because the checked
 * sizes already give the final length of the mono files. A failure once the folder exists closes
 * the outputs, deletes them and removes the folder before the result is returned.
 */
#include "engine/split/split_recording.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "engine/analytics/background_priority.hpp"
#include "core/read_regular_file.hpp"
#include "engine/export/file_names.hpp"
#include "engine/export/named_worker.hpp"
#include "engine/split/wav_layout.hpp"

namespace tolvane::engine::split {
namespace {

namespace fs = std::filesystem;
// Upper bound for one read; split_recording rounds it down to whole frames.
constexpr std::uint64_t read_step = 4 * 1024 * 1024;

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

SplitResult failed(std::string message) { return {SplitResult::Kind::Failed, {}, std::move(message)}; }

void put16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Builds the plain 44-byte header, also for extensible input. The RIFF size counts what follows
// its own field, so it is the data plus 44 - 8 = 36 bytes. With one channel a frame is one sample:
// 48000 Hz at 24 bits gives 144000 bytes per second and a block size of 3.
std::array<unsigned char, 44> mono_header(const WavLayout& l, std::uint32_t data_size) {
    std::array<unsigned char, 44> h{};
    std::memcpy(h.data(), "RIFF", 4);
    put32(h.data() + 4, data_size + 36);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(h.data() + 16, 16);
    put16(h.data() + 20, l.is_float ? 3 : 1);
    put16(h.data() + 22, 1);
    put32(h.data() + 24, l.sample_rate);
    put32(h.data() + 28, l.sample_rate * (l.bits_per_sample / 8u));
    put16(h.data() + 32, static_cast<std::uint16_t>(l.bits_per_sample / 8));
    put16(h.data() + 34, l.bits_per_sample);
    std::memcpy(h.data() + 36, "data", 4);
    put32(h.data() + 40, data_size);
    return h;
}

// A write may take only part of the data, so the loop goes on from where it stopped. On false,
// errno still holds the cause, and callers must read it before they close or unlink anything.
bool write_all(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The output files, closed on destruction.
struct Outputs {
    std::vector<int> fds;
    ~Outputs() { close_all(); }
    // Clearing the list keeps the destructor from closing the same numbers again after an explicit
    // call; by then they could belong to files opened elsewhere in the process.
    void close_all() {
        for (int fd : fds) ::close(fd);
        fds.clear();
    }
};

// Owns one input descriptor, so each early return in the read loop closes it. Copying is deleted
// because two owners would close it twice.
class Input {
public:
    explicit Input(int fd) : fd_(fd) {}
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Creates "{name} (split)", "{name} (split 2)", ... beside the recording.
core::expected<fs::path, std::string> make_output_folder(const fs::path& first) {
    const std::string name = first.has_filename() ? exporting::path_text(first.stem()) : std::string("recording");
    const fs::path parent = first.parent_path();
    // mkdir itself is the test for a free name, so two splits running at once cannot end up in the
    // same folder, and an existing one is never written into. For "take.wav" it tries "take
    // (split)", then "take (split 2)". Errors other than EEXIST end the search.
    for (std::uint64_t n = 1;; ++n) {
        const fs::path folder = parent / (n == 1 ? name + " (split)" : fmt::format("{} (split {})", name, n));
        if (::mkdir(folder.c_str(), 0777) == 0) return folder;
        if (errno != EEXIST) return core::unexpected(errno_text(errno));
    }
}

}  // namespace

std::string channel_file_stem(std::size_t index, std::size_t channel_count) {
    // Padding to the width of the channel count makes the names sort in channel order: index 4
    // gives "Ch 05" of 8 channels and "Ch 005" of 128.
    const std::size_t digits = std::max<std::size_t>(2, std::to_string(channel_count).size());
    return fmt::format("Ch {:0{}}", index + 1, digits);
}

void remove_split_output(const std::vector<fs::path>& part_paths, std::size_t count, const fs::path& folder) {
    // `count` lets a caller that failed midway name only the parts it created. Parts already
    // renamed are simply not found.
    for (std::size_t i = 0; i < count && i < part_paths.size(); ++i) ::unlink(part_paths[i].c_str());
    ::rmdir(folder.c_str());
}

SplitResult split_recording(const std::vector<fs::path>& paths, const std::atomic<bool>& cancel,
                            SplitProgress& progress) {
    analytics::set_background_priority();
    auto checked = check_split_inputs(paths);
    if (!checked) return failed(checked.error());
    const auto& layouts = *checked;
    const WavLayout& format = layouts.front();
    const std::size_t channels = format.channels;
    const std::size_t sample_bytes = format.bits_per_sample / 8;
    std::uint64_t total = 0;
    for (const auto& l : layouts) total += l.data_size;
    // Divides without remainder, since each data_size is cut to whole frames.
    const std::uint64_t mono_size = total / channels;
    // Keeps the 32-bit sizes in mono_header from wrapping and makes the narrowing cast below
    // lossless. At 48000 Hz and 16 bits the limit is reached after about 12.4 hours.
    if (mono_size > max_mono_data_size) {
        const double hours = static_cast<double>(mono_size) / static_cast<double>(sample_bytes) /
                             static_cast<double>(format.sample_rate) / 3600.0;
        return failed(fmt::format(
            "The recording is too long for WAV files ({:.1f} h per channel at this format; the limit is 4 GB)", hours));
    }
    // Counts interleaved input bytes over all files, the same unit that `done` grows by.
    progress.total.store(total, std::memory_order_relaxed);
    // Stopped before it began writing (its window closed while the inputs were checked): nothing
    // is created to be removed again.
    if (cancel.load(std::memory_order_relaxed)) return {SplitResult::Kind::Cancelled, {}, {}};
    auto folder = make_output_folder(paths.front());
    if (!folder) return failed(folder.error());

    // Both lists, the descriptors in `out` and the lanes are indexed by channel.
    std::vector<fs::path> finals, parts;
    for (std::size_t c = 0; c < channels; ++c) {
        finals.push_back(*folder / (channel_file_stem(c, channels) + ".wav"));
        parts.push_back(*folder / (channel_file_stem(c, channels) + ".wav.part"));
    }
    Outputs out;
    const auto header = mono_header(format, static_cast<std::uint32_t>(mono_size));
    for (std::size_t c = 0; c < channels; ++c) {
        // All parts stay open until the end, so the split needs one descriptor per channel at
        // once. O_EXCL refuses a name that already exists.
        const int fd = ::open(parts[c].c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            // Saved first because the clean-up calls may overwrite errno.
            const int error = errno;
            out.close_all();
            // Part c was not created, so only the c before it are removed; after a failed header
            // write below it is c + 1.
            remove_split_output(parts, c, *folder);
            return failed(errno_text(error));
        }
        out.fds.push_back(fd);
        if (!write_all(fd, header.data(), header.size())) {
            const int error = errno;
            out.close_all();
            remove_split_output(parts, c + 1, *folder);
            return failed(errno_text(error));
        }
    }

    const std::uint64_t frame = format.frame_bytes();
    // Whole frames per block, so no sample straddles two reads. Six channels of 24 bits make
    // 18-byte frames: 4194304 becomes 4194288, and each lane holds 699048 bytes. It cannot become
    // 0, as read_wav_layout accepts only frames that fit the 16-bit block size field.
    const std::uint64_t step = read_step - read_step % frame;
    std::vector<unsigned char> buffer(step);
    std::vector<std::vector<unsigned char>> lanes(channels, std::vector<unsigned char>(step / channels));
    // Takes the finished result by value, so its message is built from errno before closing and
    // unlinking can change it.
    const auto give_up = [&](SplitResult result) {
        out.close_all();
        remove_split_output(parts, parts.size(), *folder);
        return result;
    };
    for (std::size_t f = 0; f < paths.size(); ++f) {
        const std::string name = file_name_text(paths[f]);
        auto opened = core::open_regular_file(paths[f]);
        if (!opened) return give_up(failed(fmt::format("{}: {}", name, opened.error().reason(0))));
        Input in(opened->fd.release());
        if (::lseek(in.get(), static_cast<off_t>(layouts[f].data_offset), SEEK_SET) < 0)
            return give_up(failed(errno_text(errno)));
        for (std::uint64_t left = layouts[f].data_size; left > 0;) {
            if (cancel.load(std::memory_order_relaxed)) return give_up({SplitResult::Kind::Cancelled, {}, {}});
            // `left` and `step` are both multiples of the frame, so the last, shorter block is
            // whole frames too.
            const std::size_t want = static_cast<std::size_t>(std::min(left, step));
            std::size_t got = 0;
            while (got < want) {
                const ssize_t n = ::read(in.get(), buffer.data() + got, want - got);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return give_up(failed(fmt::format("{}: {}", name, errno_text(errno))));
                // End of file sets no errno, so EIO is supplied for the message.
                if (n == 0)
                    return give_up(failed(fmt::format("{}: {}", name, errno_text(EIO))));  // the file got shorter
                got += static_cast<std::size_t>(n);
            }
            const std::size_t frames = want / frame;
            for (std::size_t c = 0; c < channels; ++c) {
                unsigned char* lane = lanes[c].data();
                // Starts at the channel's sample in the first frame and moves on a whole frame
                // each time. In 16-bit stereo, channel index 1 takes bytes 2-3, 6-7, 10-11 and so
                // on.
                const unsigned char* from = buffer.data() + c * sample_bytes;
                for (std::size_t i = 0; i < frames; ++i, from += frame, lane += sample_bytes)
                    std::memcpy(lane, from, sample_bytes);
                if (!write_all(out.fds[c], lanes[c].data(), frames * sample_bytes))
                    return give_up(failed(errno_text(errno)));
            }
            progress.done.fetch_add(want, std::memory_order_relaxed);
            left -= want;
        }
    }

    out.close_all();
    // Cancellation is no longer looked at from here; a request that comes after the last block
    // still ends in Done.
    for (std::size_t c = 0; c < channels; ++c) {
        if (::rename(parts[c].c_str(), finals[c].c_str()) != 0) {
            const int error = errno;
            // Files already renamed go first, because the folder can only be removed once it is
            // empty.
            for (std::size_t moved = 0; moved < c; ++moved) ::unlink(finals[moved].c_str());
            remove_split_output(parts, parts.size(), *folder);
            return failed(errno_text(error));
        }
    }
    return {SplitResult::Kind::Done, finals, {}};
}

SplitResult run_split_job(const std::vector<fs::path>& paths, const std::atomic<bool>& cancel, SplitProgress& progress) {
    // The lambda may capture by reference because the call waits for the worker. An error from the
    // worker itself becomes a Failed result, so callers handle one type.
    auto result = exporting::run_named_worker("split", [&] { return split_recording(paths, cancel, progress); },
                                              "Split failed unexpectedly");
    if (!result) return failed(result.error());
    return std::move(*result);
}

}  // namespace tolvane::engine::split
