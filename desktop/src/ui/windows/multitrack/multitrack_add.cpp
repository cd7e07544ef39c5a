/*
 * Turns the planned rows into tracks of a cue and then closes the window. The rows' outputs are
 * first brought in line with the project as it is now, then the tracks go to a new cue or to the
 * target cue, looked up by its id. Names and rows are matched by position, so both keep the same
 * order and count up to the call that adds them. The window's signals are peeked before the first
 * await, so an edit made while files are being added no longer changes this add.
 */
#include "ui/windows/multitrack/multitrack_add.hpp"

#include <algorithm>
#include <utility>

#include "core/log.hpp"
#include "engine/project/ops/add_files.hpp"
#include "engine/state/cue_list.hpp"
#include "engine/state/notifications.hpp"
#include "engine/state/selection.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/multitrack/multitrack_planning.hpp"
#include "utility/unicode_space.hpp"

namespace tolvane::ui::windows::multitrack {

namespace ops = engine::project_ops;

namespace {

constexpr const char* multitrack_add_log_target = "Tolvane::ui::windows::multitrack";

bool has_output(const engine::project::Project& project, const std::string& id) {
    return std::any_of(project.outputs.begin(), project.outputs.end(), [&](const auto& o) { return o.id == id; });
}

std::vector<ops::MultitrackTrackSpec> specs_of(const std::vector<PlannedTrack>& tracks) {
    std::vector<ops::MultitrackTrackSpec> specs;
    specs.reserve(tracks.size());
    for (const auto& t : tracks) specs.push_back({t.source, t.output_id, t.output_label});
    return specs;
}

}  // namespace

std::vector<PlannedTrack> refreshed_outputs(const engine::project::Project& project, std::vector<PlannedTrack> tracks,
                                            const std::vector<std::string>& names) {
    // The fallback is looked up once, so all rows whose output was deleted land on the same
    // default. With outputs "a" and "b", default "a" and a row on the deleted "c", the row gets id
    // "a" and then that output's current name.
    const OutputChoice fallback = ops::default_output(project);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        PlannedTrack& t = tracks[i];
        if (t.output_id != ops::import_new_output && !has_output(project, t.output_id)) {
            // The fallback may itself be the new-output choice or an id the project lacks, which
            // is why the next test checks the id again instead of relying on this assignment.
            t.output_id = fallback.id;
        }
        // A track must play on an output that exists: without one it gets a new output.
        if (t.output_id == ops::import_new_output || !has_output(project, t.output_id)) {
            t.output_id = std::string(ops::import_new_output);
            t.output_label = i < names.size() ? names[i] : std::string();
            continue;
        }
        for (const auto& o : project.outputs) {
            if (o.id == t.output_id) t.output_label = o.name;
        }
    }
    return tracks;
}

runtime::Task<void> add_planned_tracks(std::shared_ptr<const MultitrackRequest> request,
                                       std::vector<PlannedTrack> tracks) {
    state::AppStore& store = *request->store;
    // Shortening applies to names made from files; with a channel split the names stay as planned
    // even while the signal is true.
    const bool shorten = request->short_output_names.peek() && !request->split_channels;
    // Named before the tracks move into the call: the order in which a call's arguments are
    // evaluated is the compiler's choice.
    const auto names = ops::planned_track_names(tracks, shorten);
    tracks = refreshed_outputs(store.project().peek(), std::move(tracks), names);
    const double gain = gain_of_volume(request->track_volume_db.peek());
    if (!request->target_cue) {
        if (!tracks.empty()) {
            std::uint64_t index = 0;
            if (request->from_dezuvodo) {
                // A cue from a waiting set goes to the end of the list and leaves the selection
                // alone. Otherwise the cue goes after the selection, and is then selected and
                // scrolled into view.
                index = state::add_new_cue(store, state::append_index(store));
            } else {
                index = state::add_new_cue(store, state::insert_index_after_selection(store));
                state::select_cue_at(store, static_cast<std::int64_t>(index), false);
                state::reveal_cue_row(store, index, true);
            }
            const std::string name = request->cue_name.peek();
            // A name of nothing but spaces leaves the cue with the name add_new_cue gave it. Any
            // other name is stored as typed, with its outer spaces.
            if (!shared_ui::utility::trim_unicode_space(name).empty()) {
                store.cue(index).update([&](engine::Cue& cue) { cue.name = name; });
            }
            // Named, not a temporary in the co_await: g++ 12 destroys such a temporary twice.
            std::string cue_id = state::cue_id_at(store, index).value_or(std::string());
            co_await ops::add_multitrack_files(store, std::move(cue_id), specs_of(tracks), gain);
        }
        // This runs even when no rows were left, so the waiting set is cleared although no cue was
        // made.
        if (request->from_dezuvodo) ops::remove_pending_multitrack_files(store, request->files);
    } else if (state::cue_index_by_id(store, *request->target_cue)) {
        std::string cue_id = *request->target_cue;
        co_await ops::add_multitrack_files(store, std::move(cue_id), specs_of(tracks), gain);
    } else {
        TLOG_WARN(multitrack_add_log_target, "multitrack import: the target cue no longer exists, nothing added");
        state::push_notification(store, state::NotificationLevel::Warning,
                                 "The cue was deleted, no tracks were added.");
    }
    if (request->close_window) request->close_window();
}

}  // namespace tolvane::ui::windows::multitrack
