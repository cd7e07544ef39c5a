/*
 * Spares an audio file from being summed or analysed again. `analysis_cache_lookup` first tries
 * the path entry, which gives the sums while the file's fingerprint is unchanged; otherwise it
 * sums the file and writes that entry anew. Hash and size then name the content entry, which holds
 * the analysis and is stored by `write_content_entry`. Both kinds go through
 * `analysis_cache_write`, which renames a finished temporary file into place and keeps the
 * folder's running total under the cache's mutex. When the total passes the limit, `evict` deletes
 * files, least recently used first.
 */
#include "engine/analytics/cache_store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <span>
#include <string>

#include "core/read_regular_file.hpp"
#include "core/unique_fd.hpp"
#include "core/log.hpp"
#include "engine/analytics/analysis.hpp"
#include "engine/analytics/cache_entry.hpp"
#include "engine/analytics/cache_folder.hpp"
#include "engine/analytics/siphash.hpp"
#include "engine/playback/audio_reader.hpp"

namespace tolvane::engine::analytics::cache {

namespace {

constexpr const char* cache_store_log_target = "Tolvane::engine::analytics::cache";
constexpr std::int64_t ticks_1601_to_1970 = 116444736000000000;
constexpr std::int64_t young_temporary_ticks = 599'999'999;  // spared below 60 s
constexpr std::uint64_t bytes_per_mb = 1'048'576;

std::atomic<std::uint64_t> temporary_counter{0};

// A tick is 100 ns: 2 s and 550 ns add 20,000,005 ticks to the offset, and the remaining 50 ns are
// dropped.
std::int64_t filetime_ticks(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 10'000'000 + time.tv_nsec / 100 + ticks_1601_to_1970;
}

// Stops at the largest value instead of wrapping, so a huge limit cannot become a small one. 2
// gives 2,097,152 bytes; 0 stays 0, which turns writing off.
std::uint64_t limit_bytes_of(std::uint64_t limit_mb) {
    return limit_mb > std::numeric_limits<std::uint64_t>::max() / bytes_per_mb ? std::numeric_limits<std::uint64_t>::max()
                                                                               : limit_mb * bytes_per_mb;
}

std::string hex16(std::uint64_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = digits[value & 0xf];
    return out;
}

std::string hex(std::uint64_t value) {
    std::string out = hex16(value);
    const auto first = out.find_first_not_of('0');
    return first == std::string::npos ? "0" : out.substr(first);
}

// A path entry is a header naming one file; a content entry adds four bytes a peak, and the
// longest analysis at the highest rate has some 65 million peaks.
constexpr std::size_t max_path_entry_size = std::size_t{64} << 10;
// The + 1 stands for a last, partly filled block, which the division drops. The first term leaves
// room for the envelope and the header text.
constexpr std::size_t max_content_entry_size =
    max_path_entry_size + (max_analysis_seconds * playback::max_audio_sample_rate / peak_block_frames + 1) * 4;

// The entry's bytes, or none. An entry is only ever a file the desk renamed there: anything else
// (a pipe, a link, a folder, a file beyond the bound) is passed over, and the entry written after
// the analysis replaces it.
std::optional<std::string> read_entry(const std::filesystem::path& path, std::size_t limit) {
    auto bytes = core::read_regular_file(path, limit, core::Links::Refuse);
    if (bytes) return std::move(*bytes);
    if (!bytes.error().missing()) {
        TLOG_WARN(cache_store_log_target, "analysis cache: passed over {}: {}", path.string(), bytes.error().reason(limit));
    }
    return std::nullopt;
}

std::optional<PathHeader> read_path_entry(const std::filesystem::path& entry) {
    const auto bytes = read_entry(entry, max_path_entry_size);
    if (!bytes) return std::nullopt;
    const auto decoded = decode_cache_entry(std::as_bytes(std::span(*bytes)));
    if (!decoded) return std::nullopt;
    return parse_path_header(decoded->header_text);
}

std::optional<CachedContent> read_content_entry(const std::filesystem::path& entry, const Sums& sums,
                                                const Fingerprint& fingerprint) {
    const auto bytes = read_entry(entry, max_content_entry_size);
    if (!bytes) return std::nullopt;
    const auto decoded = decode_cache_entry(std::as_bytes(std::span(*bytes)));
    if (!decoded) return std::nullopt;
    auto header = parse_content_header(decoded->header_text);
    // Hash and size are compared although they form the entry's name, since a name proves nothing
    // about the contents. With the size matched, `content_fits_file` measures PCM frames against
    // the audio file's own size. The checksum is not compared here, only handed back in
    // `content.checksum`.
    if (!header || header->hash != sums.hash || header->size != fingerprint.size || !content_fits_file(*header)) {
        return std::nullopt;
    }
    auto peaks = decode_peaks(decoded->payload, header->peaks);
    if (!peaks) return std::nullopt;
    CachedContent content;
    content.analysis.source_info = std::move(header->source_info);
    content.analysis.waveform.peaks = std::move(*peaks);
    content.analysis.waveform.frames_per_peak = header->block_size;
    content.analysis.waveform.level = header->max;
    content.analysis.waveform.sample_rate = header->sample_rate;
    content.checksum = header->checksum;
    return content;
}

// Leaves out `ctime` and `inode`, so a difference in those alone does not stop the path entry from
// being written. A later lookup compares the whole fingerprint and would then sum the file again.
bool same_size_and_time(const std::optional<Fingerprint>& again, const Fingerprint& first) {
    return again && again->size == first.size && again->mtime_ns == first.mtime_ns;
}

bool is_temporary_name(const std::string& name) {
    // Only the part after the last dot counts, and a leading dot does not: "p-00ff.42-7.tmp" is
    // temporary, ".tmp" is not.
    const auto dot = name.rfind('.');
    return dot != std::string::npos && dot != 0 && name.compare(dot + 1, std::string::npos, "tmp") == 0;
}

std::int64_t now_ticks() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return filetime_ticks(now);
}

std::uint64_t scanned_total(const std::vector<CacheFolderEntry>& entries) {
    std::uint64_t sum = 0;
    for (const auto& entry : entries) sum += entry.size;
    return sum;
}

// Under the folder's lock.
std::uint64_t evict(const std::filesystem::path& folder, std::uint64_t limit_bytes) {
    auto entries = scan_cache_folder(folder);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const CacheFolderEntry& a, const CacheFolderEntry& b) { return a.modified < b.modified; });
    std::uint64_t sum = scanned_total(entries);
    // Goes down to three quarters of the limit, so that the next small writes need no eviction:
    // 104,857,600 bytes give a target of 78,643,200. Dividing first keeps the largest limit from
    // overflowing. An entry larger than the target can be deleted right after it was written.
    const std::uint64_t target = (limit_bytes / 4) * 3;
    const std::int64_t now = now_ticks();
    for (const auto& entry : entries) {
        if (sum <= target) break;
        // A young temporary file may still be in use by another thread or process, so it stays. A
        // time in the future also counts as young; older leftovers go like other files.
        const bool young = entry.modified > now || now - entry.modified <= young_temporary_ticks;
        if (young && is_temporary_name(entry.path.filename().string())) continue;
        // A file that cannot be deleted stays in the sum, so the loop goes on to the next and the
        // returned total still counts it.
        if (::unlink(entry.path.c_str()) == 0) sum -= entry.size;
    }
    return sum;
}

}  // namespace

CacheFolder* process_cache() {
    static CacheFolder* cache = [] {
        const auto& folder = analysis_cache_folder();
        // Never freed: analysis threads are detached and may still be writing at exit.
        return folder ? std::make_unique<CacheFolder>(*folder).release() : nullptr;
    }();
    return cache;
}

// The path is hashed as given, so two spellings of one file get two path entries. Two paths may
// also share a hash and so an entry file; the lookup compares the stored path, which makes that a
// miss. Changing the bytes or arguments hashed would leave existing entries unfound.
std::filesystem::path path_entry_file(const std::filesystem::path& folder, std::string_view audio_path) {
    std::vector<std::byte> bytes(audio_path.size() + 1);
    std::memcpy(bytes.data(), audio_path.data(), audio_path.size());
    bytes.back() = std::byte{0xff};
    return folder / ("p-" + hex16(siphash(bytes, SipKey{}, 1, 3)));
}

// Named by content, so copies of a file share one entry. Hash 255 and size 4096 give
// "c-00000000000000ff-1000".
std::string content_entry_name(std::uint64_t hash, std::uint64_t size) { return "c-" + hex16(hash) + "-" + hex(size); }

void touch_cache_entry(const std::filesystem::path& entry) {
    // Opened without O_TRUNC, so the contents stay. Only the modification time is renewed, by
    // which `evict` sorts; when this fails, the entry merely looks older than its last use.
    const auto opened = core::open_regular_file(entry, O_WRONLY, 0, core::Links::Refuse);
    if (!opened) return;
    const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    (void)::futimens(opened->fd.get(), times);
}

std::vector<CacheFolderEntry> scan_cache_folder(const std::filesystem::path& folder) {
    std::vector<CacheFolderEntry> entries;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return entries;
    const int dir_fd = ::dirfd(dir);
    while (const dirent* item = ::readdir(dir)) {
        const std::string_view name = item->d_name;
        if (name == "." || name == "..") continue;
        struct stat info {};
        // Links are not followed, so they fail the regular-file test below; an item deleted since
        // `readdir` is skipped.
        if (::fstatat(dir_fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode)) continue;
        entries.push_back({folder / item->d_name, static_cast<std::uint64_t>(info.st_size), filetime_ticks(info.st_mtim)});
    }
    ::closedir(dir);
    return entries;
}

std::optional<std::uint64_t> running_total(CacheFolder& cache) {
    std::lock_guard lock(cache.mutex_);
    return cache.total_;
}

void analysis_cache_write(CacheFolder& cache, const std::filesystem::path& entry, std::span<const std::byte> bytes,
                          std::uint64_t limit_bytes) {
    if (limit_bytes == 0) return;
    // Together with the process id this gives each write its own temporary name. Only uniqueness
    // matters, so relaxed order is enough.
    const std::uint64_t n = temporary_counter.fetch_add(1, std::memory_order_relaxed);
    std::filesystem::path temporary = entry;
    temporary += "." + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp";
    // Takes the error as an argument because the `unlink` inside may overwrite `errno`.
    const auto failed = [&](int error) {
        ::unlink(temporary.c_str());
        TLOG_WARN(cache_store_log_target, "analysis cache: could not write {}: {}", entry.string(),
                  std::error_code(error, std::generic_category()).message());
    };
    {
        auto opened = core::open_regular_file(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644, core::Links::Refuse);
        if (!opened) {
            ::unlink(temporary.c_str());
            TLOG_WARN(cache_store_log_target, "analysis cache: could not write {}: {}", entry.string(),
                      opened.error().reason(0));
            return;
        }
        core::UniqueFd fd = std::move(opened->fd);
        std::size_t written = 0;
        // One `write` may take only part: after 4,096 of 10,000 bytes the next starts at 4,096. An
        // interrupted call is repeated from the same place.
        while (written < bytes.size()) {
            const ssize_t put = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
            if (put < 0) {
                if (errno == EINTR) continue;
                return failed(errno);
            }
            written += static_cast<std::size_t>(put);
        }
        // Some file systems report a failed write only on closing, so this must succeed before the
        // rename.
        if (fd.close() != 0) return failed(errno);
    }
    // The temporary file lies in the entry's own folder, so the rename replaces the entry in one
    // step and readers find the old or the new one whole.
    if (::rename(temporary.c_str(), entry.c_str()) != 0) return failed(errno);

    std::lock_guard lock(cache.mutex_);
    // The first scan runs after the rename and so already includes the new entry. Later writes add
    // their full size even when they replaced an entry, so the total can run above the folder's
    // real size until `evict` scans afresh.
    if (!cache.total_) {
        cache.total_ = scanned_total(scan_cache_folder(cache.folder_));
    } else {
        *cache.total_ += bytes.size();
    }
    if (*cache.total_ > limit_bytes) cache.total_ = evict(cache.folder_, limit_bytes);
}

std::optional<CacheLookupResult> analysis_cache_lookup(const LookupRequest& request, CacheFolder* cache) {
    const std::filesystem::path audio(request.path);
    const auto fingerprint = file_fingerprint(audio);
    // With `force` neither entry is read, but the file is summed and its path entry written again.
    // A limit of 0 stops the writing too, inside `analysis_cache_write`.
    const bool in_use = request.limit_mb != 0 && !request.force;
    const auto path_entry = cache ? std::optional(path_entry_file(cache->path(), request.path)) : std::nullopt;

    std::optional<Sums> sums;
    if (fingerprint && in_use && path_entry) {
        const auto header = read_path_entry(*path_entry);
        if (header && header->path == request.path && header->fingerprint == *fingerprint) {
            touch_cache_entry(*path_entry);
            sums = header->sums;
        }
    }
    if (!sums) {
        auto computed = file_checksum_and_hash(audio);
        if (!computed) return std::nullopt;
        sums = *computed;
        // Without a fingerprint no later lookup could tell whether an entry is still current, so
        // none is written.
        if (!fingerprint) return CacheLookupResult{std::nullopt, *sums, std::nullopt};
        // The file must not have changed while it was summed, or the entry would pair the new
        // fingerprint with sums of the old content.
        if (path_entry && same_size_and_time(file_fingerprint(audio), *fingerprint)) {
            if (const auto text = format_path_header({request.path, *fingerprint, *sums})) {
                if (const auto bytes = encode_cache_entry(*text, {})) {
                    analysis_cache_write(*cache, *path_entry, *bytes, limit_bytes_of(request.limit_mb));
                }
            }
        }
    }
    CacheLookupResult result{fingerprint, *sums, std::nullopt};
    if (!in_use || !cache) return result;
    // `fingerprint` is set here: a path entry is used only with one, and the other way here has
    // passed the return above.
    const auto content_entry = cache->path() / content_entry_name(sums->hash, fingerprint->size);
    result.content = read_content_entry(content_entry, *sums, *fingerprint);
    if (result.content) touch_cache_entry(content_entry);
    return result;
}

std::optional<CacheLookupResult> analysis_cache_lookup(const LookupRequest& request) {
    return analysis_cache_lookup(request, process_cache());
}

void write_content_entry(CacheFolder* cache, const std::optional<Fingerprint>& fingerprint, const Sums& sums,
                         const std::string& path, const AudioAnalysis& analysis, std::uint64_t limit_mb) {
    if (!fingerprint) return;
    const auto again = file_fingerprint(std::filesystem::path(path));
    // Compares the whole fingerprint, `ctime` and `inode` included, so that the analysis is stored
    // only under the sums of the same contents.
    if (!again || *again != *fingerprint) return;  // changed during the analysis
    if (!cache) return;
    ContentHeader header;
    header.hash = sums.hash;
    header.size = fingerprint->size;
    header.checksum = sums.checksum;
    header.source_info = analysis.source_info;
    header.max = analysis.waveform.level;
    header.block_size = analysis.waveform.frames_per_peak;
    header.sample_rate = analysis.waveform.sample_rate;
    header.peaks = analysis.waveform.peaks.size();
    const auto text = format_content_header(header);
    if (!text) return;
    const auto bytes = encode_cache_entry(*text, encode_peaks(analysis.waveform.peaks));
    if (!bytes) return;
    analysis_cache_write(*cache, cache->path() / content_entry_name(sums.hash, fingerprint->size), *bytes,
                         limit_bytes_of(limit_mb));
}

void write_content_entry(const std::optional<Fingerprint>& fingerprint, const Sums& sums, const std::string& path,
                         const AudioAnalysis& analysis, std::uint64_t limit_mb) {
    write_content_entry(process_cache(), fingerprint, sums, path, analysis, limit_mb);
}

}  // namespace tolvane::engine::analytics::cache
