#pragma once
// The EQ window: the equaliser of one output or of one audio track of a cue on the graph editor,
// with the live spectrum of the target behind it. At most one exists: opening another closes the
// open one first. Every edit is written into the store and applied to what plays at once (an
// output's through a routing refresh, a track's to its playing instance). The window closes when
// its target leaves the project. UI thread only.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "engine/eq.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/element.hpp"
#include "reactive/store.hpp"
#include "runtime/task.hpp"
#include "ui/components/eq_editor/eq_target.hpp"
#include "ui/windows/frame/app_window.hpp"

namespace tolvane::ui::windows::eq {

using components::eq_editor::EqTarget;

struct EqWindowProps {
    EqTarget target;
    engine::state::AppStore* store = nullptr;
    friend bool operator==(const EqWindowProps&, const EqWindowProps&) = default;
};

reactive::Element eq_window(const EqWindowProps& props);

// "EQ - " and the output's or the track's name; none when the target is not in the project. Reads
// the outputs or the cues subscribing, so a reactive caller runs again when they change.
std::optional<std::string> eq_window_title(engine::state::AppStore& store, const EqTarget& target);

// The target's equaliser in the store: an output's, or an audio track's; none when it does not
// resolve (or the track is not an audio track). Looked up by id, so reordering keeps the record.
std::optional<reactive::Lens<engine::Equalizer>> target_eq(engine::state::AppStore& store, const EqTarget& target);

// The process-wide mark of an EQ window being opened.
std::atomic<bool>& eq_opening_guard();

// Opens the target's EQ window (nothing when the target does not exist, or while another open is
// under way), closing the open one first. Run as a task of the window that asks.
runtime::Task<void> open_eq_window(engine::state::AppStore* store, std::shared_ptr<frame::WindowSystem> windows,
                                   EqTarget target);

}  // namespace tolvane::ui::windows::eq
