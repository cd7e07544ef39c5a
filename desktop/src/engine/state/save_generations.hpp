#pragma once
// The newest save generation that has written each project file, shared by every save of the
// process. Saves take their generation before their write job starts; a job finds here whether a
// newer save of the same path has written already (then it skips). The lock is held across the
// write, so project saves write one at a time. Only a write that succeeded records its
// generation: a newer save that failed must not make an older one look superseded.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

#include "core/expected.hpp"

namespace tolvane::engine::state {

enum class SaveOutcome : std::uint8_t { Written, Skipped, Failed };

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::Failed;
    std::error_code error;  // why a Failed write failed
};

using WriteFile = std::function<core::expected<void, std::error_code>(const std::filesystem::path&, std::string_view)>;

class SaveGenerations {
public:
    // Blocking.
    SaveResult save(const std::filesystem::path& path, std::string_view text, std::uint64_t generation,
                     const WriteFile& write);

private:
    std::mutex mutex_;
    std::map<std::string, std::uint64_t> latest_;  // by the path's normal form
};

}  // namespace tolvane::engine::state
