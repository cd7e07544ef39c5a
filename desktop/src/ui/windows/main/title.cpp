/*
 * Keeps the main window's title and the automatic track names in step with the store.
 * use_title_effects mounts two effects: one builds the title and passes it to a sink, the other
 * runs AutoTrackNames::update. That method remembers a write mark and the cue labels between runs,
 * and uses them to choose between naming the tracks of a few cues and naming them all.
 */
#include "ui/windows/main/title.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/utf8.hpp"
#include "engine/auto_names.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::windows::main {
namespace {

}  // namespace

std::string title_display_name(const std::filesystem::path& project_path) {
    // path::stem follows the same rules: "a.b.c" -> "a.b", ".hidden" and ".." stay whole.
    const std::string stem = project_path.filename().stem().string();
    // An empty path has an empty stem, so a project without a file also ends here.
    if (stem.empty() || !core::is_valid_utf8(stem)) return "Unsaved";
    return stem;
}

// With "gala.show", unsaved changes and active tags "b" and "A", the result is "Tolvane - gala* -
// A, b".
std::string window_title(const std::filesystem::path& project_path, bool unsaved_changes,
                         std::span<const engine::Tag> tags) {
    std::string title = "Tolvane - " + title_display_name(project_path);
    if (unsaved_changes) title += '*';
    // Views into the caller's tags, which must stay unchanged until the title is built.
    std::vector<std::string_view> active;
    for (const auto& tag : tags) {
        if (tag.active) active.push_back(tag.name);
    }
    // std::string_view's ordering compares unsigned bytes: capitals before small letters.
    std::sort(active.begin(), active.end());
    for (std::size_t i = 0; i < active.size(); ++i) {
        title += i == 0 ? " - " : ", ";
        title += active[i];
    }
    return title;
}

TitleSink main_window_title_sink(state::AppStore& store) {
    // The window is looked up at each call, so the sink does not keep it alive. The store is
    // captured by reference and must outlive the sink.
    return [&store](const std::string& title) {
        auto shell = store.peek().main_window_context.lock();
        if (shell && shell->document()) shell->document()->set_title(title);
    };
}

void update_window_title(state::AppStore& store, const TitleSink& set_title) {
    const bool unsaved = store.field(&state::GlobalStore::unsaved_changes, state::StoreField::unsaved_changes).read();
    const std::string title =
        store.field(&state::GlobalStore::project_path, state::StoreField::project_path).with([&](const auto& path) {
            return store.project().field(&engine::project::Project::tags, state::project_tags_step).with([&](const auto& tags) {
                return window_title(path, unsaved, tags);
            });
        });
    // Tested after the reads, so the effect stays subscribed even with an empty sink.
    if (set_title) set_title(title);
}

void AutoTrackNames::update(state::AppStore& store) {
    const auto project = store.project();
    // Stays empty when single cues cannot be told apart: on the first run, after a write to one of
    // the three device and timecode lists, or when the store gives no entry list. Every track is
    // then examined.
    std::optional<std::vector<std::size_t>> written;
    if (mark_) {
        const auto untouched = [&](const auto& list) {
            const auto entries = list.entries_written_since(*mark_);
            return entries && entries->empty();
        };
        using engine::project::Project;
        if (untouched(project.field(&Project::control_devices, state::project_control_devices_step)) &&
            untouched(project.field(&Project::mididevices, state::project_mididevices_step)) &&
            untouched(project.field(&Project::timecodes, state::project_timecodes_step)))
            written = store.cues().entries_written_since(*mark_);
    }
    // Taken before the names are written below, so that write counts as new for the next run,
    // which finds the names current and writes nothing.
    mark_ = project.write_mark();
    const auto renames = project.with([&](const engine::project::Project& p) {
        const engine::AutoNameInputs inputs{p.cues, p.control_devices, p.mididevices, p.timecodes};
        // The size is compared first, so the old labels are indexed only while both lists have the
        // same length. An analysis result on cue 4 keeps its label, and only cue 4 is examined; a
        // new number or name there may show in go tracks of other cues, so all are.
        const bool labels_kept = written && labels_.size() == p.cues.size() &&
                                 std::all_of(written->begin(), written->end(),
                                             [&](std::size_t i) { return labels_[i] == label_of(p.cues[i]); });
        if (labels_kept) {
            examined_ += written->size();
            return engine::refresh_auto_track_names(inputs, *written);
        }
        examined_ += p.cues.size();
        labels_.clear();
        labels_.reserve(p.cues.size());
        for (const auto& cue : p.cues) labels_.push_back(label_of(cue));
        return engine::refresh_auto_track_names(inputs);
    });
    // Without this return the effect would write the cues it subscribes to on every run, and so
    // keep triggering itself.
    if (renames.empty()) return;
    // The positions refer to the project just read: nothing runs between that read and this write.
    store.cues().update([&](std::vector<engine::Cue>& cues) {
        for (const auto& r : renames) cues[r.cue_index].tracks[r.track_index].name = r.name;
    });
}

void use_title_effects(state::AppStore& store, TitleSink set_title) {
    reactive::use_effect([&store, set_title = std::move(set_title)] { update_window_title(store, set_title); });
    // The hook keeps one instance across renders, and with it the mark and labels. The effect
    // below copies the shared pointer and so shares ownership.
    const auto& names = reactive::use_hook([] { return std::make_shared<AutoTrackNames>(); });
    reactive::use_effect([&store, names] { names->update(store); });
}

}  // namespace tolvane::ui::windows::main
