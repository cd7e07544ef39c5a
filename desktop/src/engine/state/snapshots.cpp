/*
 * Decides whether the show differs from its saved text and feeds the autosave. render_project_text
 * is the base of it all: mark_project_saved stores its result as saved_text, and
 * has_unsaved_changes and schedule_autosave render again and compare with that. The result depends
 * on the project path too, so the path in the store must be the current one before any of these
 * run.
 */
#include "engine/state/snapshots.hpp"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "core/log.hpp"
#include "engine/state/notifications.hpp"
#include "engine/state/selection.hpp"

namespace tolvane::engine::state {
namespace {

constexpr std::string_view snapshots_log_target = "Tolvane::engine::state";

}  // namespace

std::optional<std::string> render_project_text(AppStore& store, const std::filesystem::path& project_path) {
    std::optional<std::string> base;
    // A bare file name or an empty path has no folder, so the renderer gets no base.
    if (project_path.has_parent_path()) base = project_path.parent_path().string();
    core::expected<std::string, std::string> text = core::unexpected(std::string("unknown failure"));
    try {
        text = store.services().render_project(store.project().peek(), base);
    } catch (const std::exception& e) {
        // A thrown exception becomes the same error value a failed render returns, so both are
        // logged and answered in one place below.
        text = core::unexpected(std::string(e.what()));
    }
    if (!text) {
        TLOG_ERROR(snapshots_log_target, "project serialization failed: {}", text.error());
        return std::nullopt;
    }
    return std::move(*text);
}

bool has_unsaved_changes(AppStore& store) {
    auto text = render_project_text(store, store.peek().project_path);
    // A show whose text cannot be made cannot be shown to be saved: treat it as unsaved so that
    // nothing replaces it unasked.
    if (!text) return true;
    // The whole text is compared, so an edit that is undone by hand makes the show count as saved
    // again.
    return *text != store.peek().saved_text;
}

void mark_project_saved(AppStore& store) {
    // Rendered against the path in the store: after a save under a new name, that path has to be
    // written first, or later renders could hold other relative media paths and differ.
    auto text = render_project_text(store, store.peek().project_path);
    store.field(&GlobalStore::saved_text, StoreField::saved_text).write(text.value_or(std::string()));
    store.field(&GlobalStore::unsaved_changes, StoreField::unsaved_changes).write(false);
}

std::uint64_t autosave_fingerprint(const std::filesystem::path& project_path, std::string_view text) {
    XXH3_state_t* state = XXH3_createState();
    XXH3_64bits_reset(state);
    static constexpr char separator = 0;
    // Hashing by component lets "a//b" and "a/b" give the same value. The 0 byte after each part
    // keeps "ab/c" and "a/bc" apart.
    for (const auto& part : project_path) {
        const auto& native = part.native();
        XXH3_64bits_update(state, native.data(), native.size());
        XXH3_64bits_update(state, &separator, 1);
    }
    XXH3_64bits_update(state, text.data(), text.size());
    static constexpr unsigned char end = 0xFF;
    XXH3_64bits_update(state, &end, 1);
    std::uint64_t hash = XXH3_64bits_digest(state);
    XXH3_freeState(state);
    return hash;
}

void schedule_autosave(AppStore& store) {
    std::filesystem::path project_path = store.peek().project_path;
    auto text = render_project_text(store, project_path);
    auto unsaved = store.field(&GlobalStore::unsaved_changes, StoreField::unsaved_changes);
    // Without a text there is nothing to compare or hand over; the show is marked unsaved and an
    // earlier autosave is left in place.
    if (!text) {
        if (!unsaved.peek()) unsaved.write(true);
        return;
    }
    bool changed = *text != store.peek().saved_text;
    // Read before the flag is written, because the discard below depends on the change from
    // unsaved to saved.
    bool was_unsaved = unsaved.peek();
    if (changed != was_unsaved) unsaved.write(changed);
    AutosavePort* autosave = store.services().autosave;
    if (!changed) {
        if (was_unsaved && autosave) autosave->discard();
        return;
    }
    if (!autosave || !autosave->available()) return;
    std::uint64_t fingerprint = autosave_fingerprint(project_path, *text);
    // Equal path and text were handed over before, so nothing is written twice.
    if (autosave->last_fingerprint() == fingerprint) return;
    // The text and path are moved away here, so the fingerprint has to be computed earlier.
    autosave->hand_over(std::move(*text), std::move(project_path), fingerprint);
}

void reset_selection_and_clipboard(AppStore& store) {
    store.active_group().write(std::string());
    clear_multi_selection(store);
    store.selected_index().write(0);
    store.field(&GlobalStore::pad_view_index, StoreField::pad_view_index).write(0);
    store.field(&GlobalStore::clipboard, StoreField::clipboard).write(ClipboardStore{});
}

void report_unreadable_autosave(AppStore& store) {
    AutosavePort* autosave = store.services().autosave;
    if (!autosave) return;
    if (auto kept = autosave->take_unreadable_note()) {
        push_notification(store, NotificationLevel::Error,
                          "Unsaved changes from the last run could not be read; the file was kept as " + kept->string());
    }
}

}  // namespace tolvane::engine::state
