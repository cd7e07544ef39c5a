#pragma once
// Opening a cue's Edit Cue window in the window tests as the desk opens it, from the hidden desk's
// window (support/hidden_desk.hpp). UI thread tasks of the test's executor.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "engine/state/global_store.hpp"
#include "engine/track_edit.hpp"
#include "ui/windows/edit_cue/edit_cue_window.hpp"
#include "ui/windows/frame/app_window.hpp"
#include "ui/windows/main/window_openers.hpp"
#include "window_harness.hpp"

namespace edit_cue_opening {

// The cue the tests' shows open first: "Opening" (id "c1", number 1), without tracks.
inline tolvane::engine::Cue opening_cue() {
    tolvane::engine::Cue cue;
    cue.id = "c1";
    cue.number = 1;
    cue.name = "Opening";
    return cue;
}

// The opening cue's audio track "Music" (id "c1-music") on the output "out", before the test
// gives it its file and settings.
inline tolvane::engine::Track music_track() {
    tolvane::engine::Track music = tolvane::engine::new_audio_track("out");
    music.id = "c1-music";
    music.name = "Music";
    return music;
}

// The show's one output "Main" (id "out"), which the music track plays on.
inline void set_main_output(tolvane::engine::state::AppStore& store) {
    store.project().update([](tolvane::engine::project::Project& p) {
        p.outputs = {tolvane::engine::Output{}};
        p.outputs[0].id = "out";
        p.outputs[0].name = "Main";
    });
}

// What the test keeps for as long as it uses the window.
struct OpenedWindow {
    webview_shell::DesktopHandle main;
    tolvane::ui::windows::main::Windows windows;
    std::shared_ptr<tolvane::engine::state::WindowShell> handle;
    webview_shell::DesktopHandle page;  // null when the opener kept no window
};

// The Edit Cue window of the cue at `index`, once its native window is shown. Without a window the
// failure is recorded, the shell is asked to shut down and `page` is null.
inline runtime::Task<OpenedWindow> open(webview_shell::Shell& shell, tolvane::engine::state::AppStore& store,
                                        std::uint64_t index = 0) {
    OpenedWindow out;
    auto desk = co_await window_harness::desk(shell);
    out.main = std::move(desk.main);
    out.windows = std::move(desk.windows);
    co_await tolvane::ui::windows::main::open_edit_cue_window(
        &store, out.windows, tolvane::ui::windows::edit_cue::edit_cue_window_root, index);
    out.handle = store.peek().edit_cue_window.lock();
    // As long as the page waits allow: with many windows' web processes at work (the window tests run
    // side by side) styling and revealing a new window can take well over 10 s.
    out.page = co_await window_harness::shown(shell, out.handle, std::chrono::seconds(30));
    co_return out;
}

// The Edit Cue window's X window id, empty (and the failure recorded) when none is shown.
inline runtime::Task<std::string> x_window() { return window_harness::x_window("Edit Cue"); }

}  // namespace edit_cue_opening
