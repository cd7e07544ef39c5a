#include "engine/state/save_generations.hpp"

#include "core/log.hpp"

namespace tolvane::engine::state {

SaveResult SaveGenerations::save(const std::filesystem::path& path, std::string_view text, std::uint64_t generation,
                                  const WriteFile& write) {
    std::lock_guard lock(mutex_);
    std::string key = path.lexically_normal().generic_string();
    if (auto it = latest_.find(key); it != latest_.end() && it->second > generation) {
        TLOG_INFO("Tolvane::engine::state::save", "an older save of {} was overtaken by a newer one, skipped",
                  path.string());
        return {SaveOutcome::Skipped, {}};
    }
    auto written = write(path, text);
    if (!written) {
        TLOG_ERROR("Tolvane::engine::state::save", "save_project: write failed: {}", written.error().message());
        return {SaveOutcome::Failed, written.error()};
    }
    latest_[key] = generation;
    return {SaveOutcome::Written, {}};
}

}  // namespace tolvane::engine::state
