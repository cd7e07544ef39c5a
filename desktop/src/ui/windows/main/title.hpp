#pragma once
// The main window's title and the automatic names of control and go tracks: two effect bodies
// the main window's root runs with reactive::use_effect for the life of the window. Both read
// the store with subscription, so the effect runs again after the changes it depends on; both
// run on the UI thread.
#include <filesystem>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/output.hpp"
#include "engine/state/global_store.hpp"

namespace tolvane::ui::windows::main {

// "Tolvane - {stem or Unsaved}{*}", then " - " and the active tags' names in byte order, joined
// with ", ", when any tag is active.
std::string window_title(const std::filesystem::path& project_path, bool unsaved_changes,
                         std::span<const engine::Tag> tags);
// The file name without its last extension; "Unsaved" without a path or when the stem is not
// UTF-8. A name without a dot, with its only dot first, or "..", is taken whole.
std::string title_display_name(const std::filesystem::path& project_path);

// Where the title goes: the main window's native title (a refusal is ignored).
using TitleSink = std::function<void(const std::string& title)>;
// The main window's native title through its shell (nothing while the window is gone).
TitleSink main_window_title_sink(engine::state::AppStore& store);

// Effect body: subscribes to the unsaved mark, the project path and the tags (nothing else) and
// sets the title on every run, also when it is unchanged.
void update_window_title(engine::state::AppStore& store, const TitleSink& set_title);
// The automatic names of control and go tracks, kept current by an effect. Between runs it
// keeps how far the store's writes had got and each cue's id, number and name, so that after
// writes to single cues (an analysis result, an edit) only those cues' tracks are named again,
// unless one of them changed what a go track shows of its target; a write of a whole list (the
// cues, the control devices, the MIDI devices, the timecodes) or of the project names every
// track again. UI thread only.
class AutoTrackNames {
public:
    // Effect body: subscribes to the whole project and writes the out-of-date names in one write
    // of the cue list; writes nothing when every name is current.
    void update(engine::state::AppStore& store);
    // Cues whose tracks were named, over every update.
    std::uint64_t cues_examined() const noexcept { return examined_; }

private:
    struct CueLabel {
        std::string id;
        std::string name;
        std::uint32_t number = 0;
        friend bool operator==(const CueLabel&, const CueLabel&) = default;
    };
    static CueLabel label_of(const engine::Cue& cue) { return {cue.id, cue.name, cue.number}; }

    std::optional<std::uint64_t> mark_;
    std::vector<CueLabel> labels_;
    std::uint64_t examined_ = 0;
};

// Mounts both effects in the scope being rendered (the root's, once, on its first render).
void use_title_effects(engine::state::AppStore& store, TitleSink set_title);

}  // namespace tolvane::ui::windows::main
