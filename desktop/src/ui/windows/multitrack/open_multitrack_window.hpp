#pragma once
// Opens the Add Multitrack Cue window for audio files: from the top bar (a waiting DeZuVodo upload
// or files picked in the dialog) or from the Edit Cue window (files for `target_cue`). One window at
// most: a new request replaces it, except while it splits a recording (then the request is refused
// with a warning and the window comes forward). A request that finds another one still opening its
// window is dropped and leaves that one's in-progress mark alone; the request that set the mark
// clears it on every way out. UI thread only.
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/state/global_store.hpp"
#include "runtime/task.hpp"
#include "ui/windows/frame/app_window.hpp"

namespace tolvane::ui::windows::multitrack {

// Set while a request is between its first check and the creation of its window.
std::atomic<bool>& multitrack_opening_mark();

runtime::Task<void> open_multitrack_window(engine::state::AppStore* store, std::shared_ptr<frame::WindowSystem> windows,
                                           std::vector<std::filesystem::path> files,
                                           std::optional<std::string> target_cue, bool from_dezuvodo);

}  // namespace tolvane::ui::windows::multitrack
