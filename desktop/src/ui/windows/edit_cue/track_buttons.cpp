#include "ui/windows/edit_cue/track_buttons.hpp"

#include <array>
#include <utility>

#include "assets/assets.hpp"
#include "components/button/button.hpp"
#include "engine/state/cue_list.hpp"
#include "engine/state/track_list.hpp"
#include "engine/state/track_list_edits.hpp"
#include "process/file_dialog.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/edit_cue/edit_cue_parts.hpp"

namespace tolvane::ui::windows::edit_cue {
namespace {

using shared_ui::components::ButtonProps;

// The audio files the user picks, starting where the top bar's dialogs start;
// none when cancelled or when no dialog can be shown.
runtime::Task<std::vector<std::filesystem::path>> pick_audio(state::AppStore& store) {
    platform::FileDialog* dialog = store.services().file_dialog;
    if (!dialog) co_return {};
    co_return co_await file_dialog::pick_audio_files(*dialog, store.peek().project_path);
}

runtime::Task<void> add_tracks_from_files(state::AppStore& store, std::string cue_id) {
    std::vector<std::filesystem::path> files = co_await pick_audio(store);
    if (files.empty()) co_return;
    // Found again by id: the cue may have moved or gone while the dialog was
    // open.
    (void)state::append_audio_files(store, cue_id, files);
}

runtime::Task<void> add_multitrack(state::AppStore& store, std::string cue_id, MultitrackOpener opener) {
    std::vector<std::filesystem::path> files = co_await pick_audio(store);
    if (!state::cue_index_by_id(store, cue_id) || !opener.open) co_return;
    // Handed over as picked, an empty list too: the window decides what that
    // means.
    co_await opener.open(std::move(files), std::move(cue_id));
}

// An empty track of one kind at the end of the window's cue; nothing when the
// cue is gone.
using AppendTrack = void (*)(state::AppStore&, std::size_t);

struct Spec {
    const char* hint;
    const char* icon;
};
constexpr std::array<Spec, 6> buttons{{
    {"New track from file", "plus"},
    {"Add multitrack", "layers"},
    {"New audio track", "audio-lines"},
    {"New go track", "chevrons-up"},
    {"New control track", "binary"},
    {"New click track", "drum"},
}};

std::array<reactive::EventHandler, 6> make_handlers(state::AppStore& store, std::string cue_id,
                                                    const MultitrackOpener* opener, reactive::Scope& scope) {
    auto append = [&store, cue_id](AppendTrack add) {
        return reactive::EventHandler([&store, cue_id, add](reactive::Event&) {
            if (auto index = state::cue_index_by_id(store, cue_id)) add(store, *index);
        });
    };
    return {
        reactive::EventHandler(
            [&store, &scope, cue_id](reactive::Event&) { scope.spawn(add_tracks_from_files(store, cue_id)); }),
        reactive::EventHandler([&store, &scope, cue_id, opener = opener ? *opener : MultitrackOpener{}](
                                   reactive::Event&) { scope.spawn(add_multitrack(store, cue_id, opener)); }),
        append([](state::AppStore& s, std::size_t cue) { (void)state::insert_new_track(s, cue); }),
        append(&state::append_go_track),
        append(&state::append_control_track),
        append(&state::append_click_track),
    };
}

}  // namespace

reactive::Element track_buttons(const EditCueProps& props) {
    const MultitrackOpener* opener = reactive::try_use_context<MultitrackOpener>();
    reactive::Scope& scope = reactive::current_scope();
    // The window's cue id never changes, so the handlers are made once and keep
    // the buttons' props equal across renders.
    const auto& handlers = reactive::use_hook([&] { return make_handlers(*props.store, props.cue_id, opener, scope); });
    auto row = reactive::el("div").cls("horizontal");
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        ButtonProps b;
        b.icon = &shared_ui::asset(std::string("icons/") + buttons[i].icon + ".svg");
        b.tooltip = buttons[i].hint;
        b.onclick = handlers[i];
        row.child(reactive::component(shared_ui::components::default_button, std::move(b)));
    }
    return row.build();
}

}  // namespace tolvane::ui::windows::edit_cue
