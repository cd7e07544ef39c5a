#pragma once
// The on-disk analysis cache: path entries tie an audio path and its fingerprint to the file's
// sums, content entries keyed by hash and size hold an analysis. A lookup trusts a path entry
// while the file's fingerprint is unchanged, so a hit reads no audio; a moved, copied or touched
// file is re-summed and still finds its content entry.
//
// Every entry is written to a unique temporary file and renamed over its name, so readers see a
// whole old entry, a whole new one, or none; there is no fsync, and an entry torn by a crash fails
// its CRC and reads as absent. After each write the folder is kept under the size limit by
// deleting the least recently used files (hits refresh an entry's modification time).
//
// Lookups and writes run on background threads ("analysis"), several at once. One lock per cache
// folder guards its running total and the eviction pass; reads and temporary writes take none.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/analytics/analysis.hpp"
#include "engine/tracks/file_sums.hpp"

namespace tolvane::engine::analytics::cache {

// One cache folder and what this process counts of it. The process uses the one of
// `analysis_cache_folder()` (process_cache()); tests make their own.
class CacheFolder {
public:
    explicit CacheFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}
    const std::filesystem::path& path() const noexcept { return folder_; }

private:
    friend void analysis_cache_write(CacheFolder&, const std::filesystem::path&, std::span<const std::byte>, std::uint64_t);
    friend std::optional<std::uint64_t> running_total(CacheFolder&);
    std::filesystem::path folder_;
    std::mutex mutex_;
    std::optional<std::uint64_t> total_;  // bytes; none until the first successful write
};

// The process's cache, or none when the cache is off (no per-user cache folder, or it could not
// be created). Resolved once.
CacheFolder* process_cache();

struct LookupRequest {
    std::string path;           // the audio path exactly as the track holds it
    std::uint64_t limit_mb = 0;  // `analysis_cache_mb`; 0 turns the cache off
    bool force = false;          // a fresh analysis was asked for: no cached content
    bool urgent = false;         // a cue waits for it: not run at background priority
};

struct CachedContent {
    AudioAnalysis analysis;
    std::uint32_t checksum = 0;  // as stored in the entry
};

struct CacheLookupResult {
    std::optional<Fingerprint> fingerprint;  // none: the file's metadata was unreadable or pre-1970
    Sums sums;
    std::optional<CachedContent> content;  // none on a miss
};

// None when the file's sums cannot be computed. Blocking file I/O: a worker thread only.
std::optional<CacheLookupResult> analysis_cache_lookup(const LookupRequest& request, CacheFolder* cache);
std::optional<CacheLookupResult> analysis_cache_lookup(const LookupRequest& request);

// Stores the analysis of a file whose metadata has not changed since the lookup took
// `fingerprint` (all four fields); otherwise, or without a fingerprint, nothing is stored.
void write_content_entry(CacheFolder* cache, const std::optional<Fingerprint>& fingerprint, const Sums& sums,
                         const std::string& path, const AudioAnalysis& analysis, std::uint64_t limit_mb);
void write_content_entry(const std::optional<Fingerprint>& fingerprint, const Sums& sums, const std::string& path,
                         const AudioAnalysis& analysis, std::uint64_t limit_mb);

// Writes one entry atomically, then counts its bytes and evicts down to ¾ of `limit_bytes` when
// the folder is over the limit. A limit of 0 writes nothing. Failures are logged, not returned.
void analysis_cache_write(CacheFolder& cache, const std::filesystem::path& entry, std::span<const std::byte> bytes,
                          std::uint64_t limit_bytes);

// The folder's size as this process counts it (none before the first write); for tests.
std::optional<std::uint64_t> running_total(CacheFolder& cache);

// "p-" + SipHash-1-3 (zero key) of the path's bytes and 0xFF, 16 hex digits.
std::filesystem::path path_entry_file(const std::filesystem::path& folder, std::string_view audio_path);
// "c-" + 16 hex digits of the hash + "-" + the size in hex.
std::string content_entry_name(std::uint64_t hash, std::uint64_t size);

// Sets the entry's modification time to now, leaving the access time; ignores every failure.
void touch_cache_entry(const std::filesystem::path& entry);

struct CacheFolderEntry {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // 100-ns ticks since 1601-01-01, as stored caches count time
};

// Regular files only (no folders, no symbolic links), sizes and times from the listing without
// opening any file; an unlistable folder gives an empty list.
std::vector<CacheFolderEntry> scan_cache_folder(const std::filesystem::path& folder);

}  // namespace tolvane::engine::analytics::cache
