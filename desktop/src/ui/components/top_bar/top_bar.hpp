#pragma once
// The tool bar across the top of the main window: adding cues (empty, one per file, all files in
// one, multitrack with the count of DeZuVodo sets waiting), the transport (play and stop the
// selected cue, stop all, reset played), the four playback modes, the view switches, the
// output-volume popup (the output faders, the device meters while the Meters window is closed, and
// the button that opens it), the tags editor and Settings.
//
// The bar reads the store field by field (the waiting sets, the Meters window's handle, eight
// settings keys and whether the selected cue is listed, the last through a memo), so a write
// elsewhere in the store does not render it. It writes the store only from its click handlers;
// what waits (file dialogs, playing, stopping, opening windows) runs as a task of the bar's scope
// and is dropped with the bar. UI thread.
//
// The two window buttons share one process-wide "opening" mark: a click while a Meters or
// Settings window is being opened does nothing. The task that set the mark clears it on every
// exit, also when it is dropped while the window is still being made.
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "engine/state/global_store.hpp"
#include "reactive/element.hpp"
#include "runtime/task.hpp"

namespace tolvane::ui::components::top_bar {

// The windows the bar opens; the main window's openers supply them (an empty one opens nothing).
struct TopBarOpeners {
    // The Add Multitrack Cue window on these files; `from_dezuvodo`: they are the oldest waiting
    // set, which the window removes when it is done with it.
    std::function<runtime::Task<void>(std::vector<std::filesystem::path> files, bool from_dezuvodo)> multitrack;
    // The Meters window; the opener records its handle in `meters_window` once it exists.
    std::function<runtime::Task<void>()> meters;
    // A new Settings window (an open one is closed first), sized and centred on the main window;
    // the opener records its handle in `settings_window`.
    std::function<runtime::Task<void>()> settings;
};

struct TopBarProps {
    engine::state::AppStore* store = nullptr;
    std::shared_ptr<const TopBarOpeners> openers;  // built once by the root
    friend bool operator==(const TopBarProps&, const TopBarProps&) = default;
};

reactive::Element top_bar(const TopBarProps& props);

// "Play selected cue" and "Stop selected cue" are enabled: never in pad view; with a group tab
// only while the selected cue belongs to it. Reads with subscription.
bool selected_cue_is_listed(engine::state::AppStore& store);

// The click tasks of the window buttons (the bar spawns them; public for the main window's tests).
runtime::Task<void> open_meters_window(engine::state::AppStore& store, std::shared_ptr<const TopBarOpeners> openers);
runtime::Task<void> open_settings_window(std::shared_ptr<const TopBarOpeners> openers);
// Whether a Meters or Settings window is being opened.
bool window_opening() noexcept;

}  // namespace tolvane::ui::components::top_bar
