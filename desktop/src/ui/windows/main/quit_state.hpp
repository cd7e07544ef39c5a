#pragma once
// Process-wide state the quit flow reads and other windows write: whether the Edit Cue and the
// Add Multitrack windows show a busy alert (atomic flags those windows keep), and the ids of the
// open secondary windows (appended by their openers, taken by the quit flow; UI thread only).
// Created on first use and never destroyed.
#include <atomic>
#include <vector>

#include "webview_shell/host.hpp"

namespace tolvane::ui::windows::main {

std::atomic<bool>& edit_cue_busy();
std::atomic<bool>& multitrack_busy();
std::vector<webview_shell::WindowId>& secondary_window_ids();

}  // namespace tolvane::ui::windows::main
