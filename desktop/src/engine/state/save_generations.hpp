#pragma once
// The newest save generation that has written each project file, and what each project file held
// when this desk last read or wrote it, shared by every open and save of the process. Saves take
// their generation before their write job starts; a job finds here whether a newer save of the
// same path has written already (then it skips). The lock is held across the write, so project
// saves write one at a time and a look at the file (`changed_outside`) never sees a save half
// done. Only a write that succeeded records its generation: a newer save that failed must not
// make an older one look superseded.
//
// A save refuses to write over a file whose owner made it read-only, and, when asked to, over a
// file that holds something other than what the desk last read or wrote there (another program
// edited it, saved over it by rename, or a sync tool put another version in its place). Content
// is compared, not times: a copy can carry any time stamp.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/expected.hpp"

namespace tolvane::engine::state {

enum class SaveOutcome : std::uint8_t { Written, Skipped, Failed, ChangedOutside, ReadOnly };

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::Failed;
    std::error_code error;  // why a Failed write failed
};

using WriteFile = std::function<core::expected<void, std::error_code>(const std::filesystem::path&, std::string_view)>;

// What the desk knows of a file's content: XXH3-64 of its bytes.
std::uint64_t content_hash(std::string_view bytes) noexcept;

class SaveGenerations {
public:
    // What the file at `path` held when the desk read it.
    void remember(const std::filesystem::path& path, std::uint64_t content);
    // Blocking: the hash of what the file at `path` holds now when that is not what the desk last
    // read or wrote there; none when it is, when the desk knows nothing of the path, and when
    // there is no file to read.
    std::optional<std::uint64_t> changed_outside(const std::filesystem::path& path);
    // Blocking. With `keep_outside_changes`, a file that changed_outside finds changed is left
    // as it is (ChangedOutside).
    SaveResult save(const std::filesystem::path& path, std::string_view text, std::uint64_t generation,
                    const WriteFile& write, bool keep_outside_changes = false);

private:
    struct Entry {
        std::uint64_t generation = 0;
        std::optional<std::uint64_t> content;
    };
    std::optional<std::uint64_t> changed_outside_locked(const std::string& key, const std::filesystem::path& path);

    std::mutex mutex_;
    std::map<std::string, Entry> latest_;  // by the path's normal form
};

}  // namespace tolvane::engine::state
