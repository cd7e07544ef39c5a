#pragma once
// Adding the planned tracks of the Add Multitrack Cue window to their cue (a new one, or the cue
// the window was opened for), and everything that step needs of the window. UI thread only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/project/ops/multitrack_names.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/signal.hpp"
#include "runtime/task.hpp"

namespace tolvane::ui::windows::multitrack {

using engine::project_ops::OutputChoice;
using engine::project_ops::PlannedTrack;

// What the add step reads of the window: the values fixed when the window opened, the signals
// it reads at the time of the add, and how the window closes itself.
struct MultitrackRequest {
    engine::state::AppStore* store = nullptr;
    std::vector<std::filesystem::path> files;  // as the window was opened with
    std::optional<std::string> target_cue;     // none: a new cue
    bool from_dezuvodo = false;                // `files` is a waiting DeZuVodo set
    std::optional<std::uint16_t> split_channels;
    reactive::Signal<bool> short_output_names{true};
    reactive::Signal<double> track_volume_db{-14.0};
    reactive::Signal<std::string> cue_name{std::string("New cue")};
    std::function<void()> close_window;
};

// The outputs the tracks are added on: a chosen output's name as the project has it now, the
// default output for one deleted meanwhile, and a new output named `names[i]` for a row on
// "__import_new__", on no output or on one that no longer exists (a project without outputs).
std::vector<PlannedTrack> refreshed_outputs(const engine::project::Project& project, std::vector<PlannedTrack> tracks,
                                            const std::vector<std::string>& names);

// Adds the tracks (a new cue only when there are some) and closes the window, in every case.
runtime::Task<void> add_planned_tracks(std::shared_ptr<const MultitrackRequest> request,
                                       std::vector<PlannedTrack> tracks);

}  // namespace tolvane::ui::windows::multitrack
