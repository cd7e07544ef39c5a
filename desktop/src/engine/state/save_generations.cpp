/*
 * Decides under one lock whether a project save may write, and records what it wrote. A save
 * passes the generation, read-only and outside-change checks in that order, and only then calls
 * the writer; a refusal or a failed write leaves the record untouched.
 */
#include "engine/state/save_generations.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "core/log.hpp"
#include "core/read_regular_file.hpp"
#include "engine/project/project_reader.hpp"

namespace tolvane::engine::state {
namespace {

// Purely textual: "a/./b" and "a/b" share a key, but a link and its target, or a relative and an
// absolute path, have separate records.
std::string key_of(const std::filesystem::path& path) { return path.lexically_normal().generic_string(); }

// A file its owner took the write permission from (mode 0444), or one this process may not
// write: a rename would replace it all the same, since only the folder's permission counts there.
bool read_only_file(const std::filesystem::path& path) {
    struct stat st {};
    // A missing file is not read-only, so a first save can go ahead.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Tested before access(), which grants root the write even at mode 0444.
    if ((st.st_mode & 0222) == 0) return true;
    return ::access(path.c_str(), W_OK) != 0 && errno == EACCES;
}

}  // namespace

std::uint64_t content_hash(std::string_view bytes) noexcept { return XXH3_64bits(bytes.data(), bytes.size()); }

// Leaves the generation alone, so reading a file never makes a pending save look overtaken.
void SaveGenerations::remember(const std::filesystem::path& path, std::uint64_t content) {
    std::lock_guard lock(mutex_);
    latest_[key_of(path)].content = content;
}

std::optional<std::uint64_t> SaveGenerations::changed_outside(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    return changed_outside_locked(key_of(path), path);
}

// The caller must hold mutex_. It is not recursive, so save calls this and not changed_outside.
std::optional<std::uint64_t> SaveGenerations::changed_outside_locked(const std::string& key,
                                                                     const std::filesystem::path& path) {
    auto it = latest_.find(key);
    if (it == latest_.end() || !it->second.content) return std::nullopt;
    // Links are followed: the file a linked show names is the one compared.
    auto bytes = core::read_regular_file(path, project::max_project_file_size);
    if (!bytes) return std::nullopt;
    const std::uint64_t now = content_hash(*bytes);
    if (now == *it->second.content) return std::nullopt;
    return now;
}

SaveResult SaveGenerations::save(const std::filesystem::path& path, std::string_view text, std::uint64_t generation,
                                  const WriteFile& write, bool keep_outside_changes) {
    std::lock_guard lock(mutex_);
    std::string key = key_of(path);
    // Strictly newer: after generation 5 has written, 4 is skipped but another 5 still writes.
    if (auto it = latest_.find(key); it != latest_.end() && it->second.generation > generation) {
        TLOG_INFO("Tolvane::engine::state::save", "an older save of {} was overtaken by a newer one, skipped",
                  path.string());
        return {SaveOutcome::Skipped, {}};
    }
    if (read_only_file(path)) {
        TLOG_WARN("Tolvane::engine::state::save", "save_project: {} is read-only; not written", path.string());
        return {SaveOutcome::ReadOnly, {}};
    }
    if (keep_outside_changes && changed_outside_locked(key, path)) {
        TLOG_WARN("Tolvane::engine::state::save", "save_project: {} was changed by another program; not written yet",
                  path.string());
        return {SaveOutcome::ChangedOutside, {}};
    }
    auto written = write(path, text);
    if (!written) {
        TLOG_ERROR("Tolvane::engine::state::save", "save_project: write failed: {}", written.error().message());
        return {SaveOutcome::Failed, written.error()};
    }
    // The hash is of the text handed over, so `write` must store it byte for byte, or the next
    // check reports an outside change.
    latest_[key] = Entry{generation, content_hash(text)};
    return {SaveOutcome::Written, {}};
}

}  // namespace tolvane::engine::state
