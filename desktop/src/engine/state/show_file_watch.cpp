/*
 * A coroutine loop looks at the open show's file on the blocking pool and carries two values
 * between rounds: the last status, which spares reading the content, and the last reported
 * content, which spares repeating a notice.
 */
#include "engine/state/show_file_watch.hpp"

#include <optional>

#include "core/log.hpp"
#include "engine/blocking_jobs.hpp"
#include "engine/state/notifications.hpp"
#include "engine/tracks/file_sums.hpp"

namespace tolvane::engine::state {
namespace {

struct FileLook {
    std::optional<Fingerprint> status;
    std::optional<std::uint64_t> changed;  // the outside content, when it differs from the desk's
};

// Blocking: the content is read only when the status differs from `seen`.
FileLook look_at(const std::shared_ptr<SaveGenerations>& table, const std::filesystem::path& path,
                 const std::optional<Fingerprint>& seen) {
    // The status is taken before the content is read: a write landing in between leaves the older
    // status in `seen`, so the next round reads again.
    FileLook look{file_fingerprint(path), std::nullopt};
    if (look.status && look.status != seen) look.changed = table->changed_outside(path);
    return look;
}

}  // namespace

std::string show_changed_outside_text(const std::filesystem::path& path) {
    return path.string() +
           " was changed by another program. The desk still holds the show as it last opened or saved it; open the "
           "file again to see the change. A save asks before writing over it.";
}

runtime::Task<void> watch_show_file(AppStore& store, runtime::Duration period) {
    std::filesystem::path watched;
    std::optional<Fingerprint> seen;
    std::optional<std::uint64_t> told;
    for (;;) {
        co_await runtime::sleep(period);
        const std::filesystem::path path = store.peek().project_path;
        if (path != watched) {
            watched = path;
            // With no `seen`, the first look at an existing file always reads its content.
            seen.reset();
            told.reset();
        }
        // The kept flag, not a fresh render: this runs every period on the UI thread.
        if (path.empty() || store.peek().unsaved_changes) continue;
        auto look = co_await run_blocking(std::bind_front(&look_at, store.save_generations(), path, seen));
        // Another show may have been opened during the look; a result for the old path must not
        // reach `seen` or `told`.
        if (!look || store.peek().project_path != path) continue;
        seen = look->status;
        // Rewriting the same outside content changes the status but still equals `told`, so no
        // second notice follows.
        if (!look->changed || look->changed == told) continue;
        told = look->changed;
        TLOG_WARN("Tolvane::engine::state::project", "{} was changed by another program", path.string());
        push_notification(store, NotificationLevel::Warning, show_changed_outside_text(path));
    }
}

}  // namespace tolvane::engine::state
