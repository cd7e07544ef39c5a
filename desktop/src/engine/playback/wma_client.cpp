/*
 * Plays WMA files through a separate shared library that is loaded at run time and does the
 * decoding itself. Binding tries a list of candidate paths, checks the interface version and fills
 * a table of entry points; the shared table is bound once, on first use. Opening a file yields a
 * reader and decoder pair: the reader copies each block of float samples into an AVPacket, and the
 * decoder copies them out again. When no library can be bound, the table stays empty and opening
 * reports LibraryUnavailable.
 */
#include "engine/playback/wma_client.hpp"

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/packet.h>
}

#include "core/log.hpp"

namespace tolvane::engine::playback {
namespace {

constexpr int wma_decode_error = AVERROR_INVALIDDATA;

// Follows the Linux /proc/self/exe link to the running binary. On failure it returns nothing,
// which leaves only the bare library name to try.
std::optional<std::filesystem::path> executable_folder() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !executable.has_parent_path()) {
        return std::nullopt;
    }
    return executable.parent_path();
}

// dlerror returns null when no error is pending, and a std::string must not be built from null.
// Reading the message also clears it, so call this once per failure.
std::string last_dl_error() {
    const char* text = dlerror();
    return text != nullptr ? text : "unknown error";
}

template <class F>
bool look_up(void* module, const char* name, F& entry, std::string& error) {
    // Drops any stale message, so that the text read after a failed dlsym belongs to this lookup.
    dlerror();
    void* symbol = dlsym(module, name);
    if (symbol == nullptr) {
        error = last_dl_error();
        return false;
    }
    entry = reinterpret_cast<F>(symbol);
    return true;
}

// Returns the reason for refusal, or nothing when the library is accepted. The version is checked
// before the other entry points are bound, because their signatures are assumed through casts and
// dlsym cannot verify them. After a refusal the table may be partly filled and must be discarded.
std::optional<std::string> check_library(void* module, WmaLibrary& library) {
    std::string error;
    WmaAbiVersionFn abi_version = nullptr;
    if (!look_up(module, "wma_abi_version", abi_version, error)) {
        return error;
    }
    if (const std::uint32_t version = abi_version(); version != wma_abi_version_expected) {
        return fmt::format("abi version {}, expected {}", version, wma_abi_version_expected);
    }
    if (!look_up(module, "wma_open", library.wma_open, error) || !look_up(module, "wma_close", library.wma_close, error) ||
        !look_up(module, "wma_info", library.wma_info, error) || !look_up(module, "wma_seek", library.wma_seek, error) ||
        !look_up(module, "wma_next", library.wma_next, error)) {
        return error;
    }
    return std::nullopt;
}

// Owns the library handle from construction and closes it on destruction. It keeps its own copy of
// the function table, so it does not depend on the caller's WmaLibrary object staying alive.
class WmaReader final : public ContainerReader {
public:
    WmaReader(const WmaLibrary& library, void* handle, const WmaInfo& info) : library_(library), handle_(handle), info_(info) {
        track_.id = 0;
        track_.codec = AV_CODEC_ID_WMAV2;
        track_.channels = info.channels;
        track_.sample_rate = info.sample_rate;
        track_.bits_per_sample = 16;
        // A total of 0 leaves the duration unset rather than announcing an empty track.
        if (info.total_frames != 0) {
            track_.duration = info.total_frames;
        }
        // One time base tick is one frame, so timestamps, durations and position_ share a unit; at
        // 44100 Hz, a timestamp of 44100 is one second.
        if (info.sample_rate != 0) {
            track_.time_base_num = 1;
            track_.time_base_den = info.sample_rate;
        }
    }
    ~WmaReader() override { library_.wma_close(handle_); }

    int next_packet(AVPacket* packet) override {
        // Emptied first, so the end of the stream or an error does not leave the previous block in
        // the packet.
        av_packet_unref(packet);
        const float* samples = nullptr;
        std::uint32_t frames = 0;
        const std::int32_t result = library_.wma_next(handle_, &samples, &frames);
        if (result == 1) {
            return end_of_stream;
        }
        if (result != 0) {
            return wma_decode_error;
        }
        // Computed in 64 bits before the limit below: 2048 stereo frames make 2048 x 2 x 4 = 16384
        // bytes. The limit matters because av_new_packet takes an int size.
        const std::uint64_t bytes = std::uint64_t{frames} * info_.channels * sizeof(float);
        // A block far beyond what the library announced is outside the interface: refuse it
        // rather than trust the length.
        const std::uint64_t room = 8 * std::uint64_t{std::max<std::uint32_t>(info_.max_block_frames, 1)};
        if ((frames != 0 && samples == nullptr) || frames > room || bytes > std::uint64_t{INT32_MAX}) {
            return wma_decode_error;
        }
        if (av_new_packet(packet, static_cast<int>(bytes)) < 0) {
            return AVERROR(ENOMEM);
        }
        // An empty block may come with a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (bytes != 0) {
            std::memcpy(packet->data, samples, bytes);
        }
        packet->stream_index = 0;
        packet->pts = packet->dts = static_cast<std::int64_t>(position_);
        packet->duration = frames;
        position_ += frames;
        return 0;
    }

    // Timestamps continue from the frame the library reports having reached, not from the
    // requested one, so they stay true when a seek lands elsewhere. A failed seek leaves position_
    // unchanged.
    SeekOutcome seek(std::uint64_t target, std::uint32_t) override {
        SeekOutcome outcome;
        std::uint64_t reached = 0;
        if (library_.wma_seek(handle_, target, &reached) != 0) {
            outcome.kind = SeekOutcome::Kind::Failed;
            outcome.error = "stream cannot seek";
            return outcome;
        }
        position_ = reached;
        // Clamped because the outcome is signed while the library's position is unsigned.
        outcome.actual = static_cast<std::int64_t>(std::min<std::uint64_t>(reached, INT64_MAX));
        return outcome;
    }

    const TrackInfo& track() const override { return track_; }
    std::string error_text(int) const override { return "wma: decode error"; }

private:
    WmaLibrary library_;
    void* handle_;
    WmaInfo info_;
    std::uint64_t position_ = 0;
    TrackInfo track_;
};

// The library hands out decoded samples already; the decoder only takes whole frames.
class WmaDecoder final : public Decoder {
public:
    WmaDecoder(std::uint32_t channels, std::uint32_t sample_rate) : channels_(channels), sample_rate_(sample_rate) {}

    // Appends to the output and keeps what is already there. The division drops a trailing partial
    // frame: 16384 stereo bytes at 8 per frame add 2048 frames, or 4096 floats. The channel count
    // must not be 0; open_wma_source admits only 1 or 2.
    int decode(const AVPacket* packet, std::vector<float>& out) override {
        const std::size_t frame_bytes = std::size_t{channels_} * sizeof(float);
        const std::size_t frames = static_cast<std::size_t>(packet->size) / frame_bytes;
        const std::size_t first = out.size();
        out.resize(first + frames * channels_);
        if (frames != 0) {
            std::memcpy(out.data() + first, packet->data, frames * frame_bytes);
        }
        return 0;
    }
    // Nothing is buffered between packets, so draining and resetting have no work to do.
    void drain(std::vector<float>&) override {}
    void reset() override {}
    std::uint32_t decoded_channels() const override { return channels_; }
    std::uint32_t decoded_sample_rate() const override { return sample_rate_; }
    std::string error_text(int) const override { return "wma: decode error"; }

private:
    std::uint32_t channels_;
    std::uint32_t sample_rate_;
};

}  // namespace

// Order is preference: the copy in the given folder comes first, then the bare name, which dlopen
// looks up in the system's library search path.
std::vector<std::filesystem::path> wma_library_candidates(const std::optional<std::filesystem::path>& folder) {
    std::vector<std::filesystem::path> candidates;
    if (folder) {
        candidates.push_back(*folder / wma_library_file_name);
    }
    candidates.emplace_back(wma_library_file_name);
    return candidates;
}

// The first candidate that both loads and passes check_library wins; a failing one is skipped, so
// a later one can still serve. If none does, the returned table has a null wma_open, which the
// callers test for.
WmaLibrary bind_wma_library(const std::vector<std::filesystem::path>& candidates) {
    for (const auto& candidate : candidates) {
        const bool bare_name = !candidate.has_parent_path();
        std::error_code error;
        // A bare name is not checked on disk, since that would look in the working directory
        // instead of the library search path.
        if (!bare_name && !std::filesystem::exists(candidate, error)) {
            continue;
        }
        dlerror();
        // RTLD_NOW makes unresolved functions fail here rather than in the middle of playback, and
        // RTLD_LOCAL keeps the library's symbols from serving later loads.
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const std::string text = last_dl_error();
            // A bare name that the system path does not hold is "not found", not a failure.
            if (!(bare_name && text.find("No such file") != std::string::npos)) {
                TLOG_WARN(wma_log_target, "wma library failed to load", core::log::kv("path", candidate.string()),
                          core::log::kv("err", text));
            }
            continue;
        }
        WmaLibrary library;
        if (const auto rejected = check_library(module, library)) {
            dlclose(module);
            TLOG_WARN(wma_log_target, "wma library rejected", core::log::kv("path", candidate.string()), core::log::kv("err", *rejected));
            continue;
        }
        // The module stays open, because the bound entry points lie inside it.
        library.module = module;
        TLOG_INFO(wma_log_target, "wma library loaded", core::log::kv("path", candidate.string()));
        return library;
    }
    std::string tried;
    for (const auto& candidate : candidates) {
        tried += tried.empty() ? "" : ", ";
        tried += candidate.string();
    }
    TLOG_WARN(wma_log_target, "wma library not found; WMA files will not play", core::log::kv("tried", tried));
    return {};
}

const WmaLibrary& load_wma_library() {
    // Initialised once, even when several threads arrive together. A failed search is kept too, so
    // a library installed later is not noticed until the process restarts.
    static const WmaLibrary library = bind_wma_library(wma_library_candidates(executable_folder()));
    return library;
}

bool preload_wma_library() {
    return load_wma_library().wma_open != nullptr;
}

std::string wma_open_error_text(const WmaOpenFailure& failure) {
    switch (failure.kind) {
    case WmaOpenError::LibraryUnavailable:
        return "wma library not available";
    case WmaOpenError::CannotOpen:
        return "could not open file";
    case WmaOpenError::NoAudioStream:
        return "no audio stream";
    case WmaOpenError::BadFile:
        break;
    }
    // Code 0 means the file opened but its stream information was unusable; other codes come
    // straight from wma_open.
    return fmt::format("unsupported or corrupt wma (code {})", failure.code);
}

AudioReaderError wma_open_reader_error(WmaOpenError error) noexcept {
    switch (error) {
    case WmaOpenError::CannotOpen:
        return AudioReaderError::OpenFailed;
    case WmaOpenError::NoAudioStream:
        return AudioReaderError::NoAudioTrack;
    case WmaOpenError::LibraryUnavailable:
    case WmaOpenError::BadFile:
        break;
    }
    return AudioReaderError::Unsupported;
}

core::expected<ProbedSource, WmaOpenFailure> open_wma_source(const WmaLibrary& library, const std::filesystem::path& path) {
    if (library.wma_open == nullptr) {
        return core::unexpected(WmaOpenFailure{WmaOpenError::LibraryUnavailable});
    }
    const std::string& bytes = path.native();
    // c_str() would end at an embedded NUL and name a different file, so such a path is refused.
    if (bytes.find('\0') != std::string::npos) {
        return core::unexpected(WmaOpenFailure{WmaOpenError::CannotOpen});
    }
    void* handle = nullptr;
    const std::int32_t opened = library.wma_open(bytes.c_str(), &handle);
    if (opened == -1) {
        return core::unexpected(WmaOpenFailure{WmaOpenError::CannotOpen});
    }
    if (opened == -3) {
        return core::unexpected(WmaOpenFailure{WmaOpenError::NoAudioStream});
    }
    if (opened != 0) {
        return core::unexpected(WmaOpenFailure{WmaOpenError::BadFile, opened});
    }
    WmaInfo info{};
    if (library.wma_info(handle, &info) != 0 || (info.channels != 1 && info.channels != 2)) {
        // No reader owns the handle yet, so it has to be closed by hand on this path; after this
        // check WmaReader takes it over.
        library.wma_close(handle);
        return core::unexpected(WmaOpenFailure{WmaOpenError::BadFile, 0});
    }
    return ProbedSource{std::make_unique<WmaReader>(library, handle, info), std::make_unique<WmaDecoder>(info.channels, info.sample_rate)};
}

core::expected<ProbedSource, WmaOpenFailure> open_wma_source(const std::filesystem::path& path) {
    return open_wma_source(load_wma_library(), path);
}

}  // namespace tolvane::engine::playback
