/*
 * Finds an equaliser's record by the ids in its target, opens the one window that edits it and
 * renders that window. open_eq_window takes the process-wide mark, asks the open window to close,
 * and on success stores the new window's handle for the next open to find. The component then sets
 * up its contexts, keys, closing effect, applier and analyser before it builds any element. Edits
 * run from the graph editor through on_change to the applier, which looks the target up again for
 * every edit.
 */
#include "ui/windows/eq/eq_window.hpp"

#include <chrono>
#include <memory>
#include <utility>

#include "components/dropdown/dropdown.hpp"
#include "components/tooltip/tooltip.hpp"
#include "engine/state/alert_store.hpp"
#include "engine/state/track_selectors.hpp"
#include "events/key_events.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "process/startup.hpp"
#include "ui/components/alert/alert.hpp"
#include "ui/components/dialog_window_keys.hpp"
#include "ui/components/eq_editor/eq_editor.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/eq/eq_apply.hpp"
#include "ui/windows/eq/eq_analyser_task.hpp"
#include "ui/windows/main/main_window_root.hpp"
#include "ui/windows/main/quit_state.hpp"
#include "ui/windows/frame/window_frame.hpp"
#include "webview_shell/desktop_context.hpp"

namespace tolvane::ui::windows::eq {

using engine::Equalizer;

namespace {

constexpr std::uint32_t output_eq_step = 9;       // Output::eq
constexpr std::uint32_t audio_eq_step = 19;       // AudioTrack::eq
constexpr frame::LogicalSize eq_window_size{960, 480};

reactive::Lens<std::vector<engine::Output>> outputs_lens(state::AppStore& store) {
    return store.project().field(&engine::project::Project::outputs, state::project_outputs_step);
}

// Gives the position as it is now, so an index found here must be used before the list can change.
std::optional<std::size_t> output_index(const std::vector<engine::Output>& outputs, const std::string& id) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (outputs[i].id == id) return i;
    }
    return std::nullopt;
}

// The cue's and the track's positions now, read subscribing.
std::optional<std::pair<std::size_t, std::size_t>> track_position(state::AppStore& store, const EqTarget& target) {
    return store.cues().with([&](const std::vector<engine::Cue>& cues) -> std::optional<std::pair<std::size_t, std::size_t>> {
        for (std::size_t c = 0; c < cues.size(); ++c) {
            if (cues[c].id != target.cue_id) continue;
            for (std::size_t t = 0; t < cues[c].tracks.size(); ++t) {
                if (cues[c].tracks[t].id == target.track_id) return std::pair{c, t};
            }
            // The cue was found but not the track: later cues are not searched, since the target
            // names both ids.
            return std::nullopt;
        }
        return std::nullopt;
    });
}

// Holds the opening guard from a successful exchange until it goes out of scope, which also
// happens when the opening task is dropped at an await: a cancelled open never blocks the next.
class OpeningGuard {
public:
    // The exchange tests and sets in one step: an old value of true means another open holds the
    // mark, and that mark is left alone.
    static std::optional<OpeningGuard> take() {
        if (eq_opening_guard().exchange(true)) return std::nullopt;
        return OpeningGuard(true);
    }
    // The source gives up the mark, so only one guard ever clears it. Returning from take()
    // already needs this: the temporary is moved into the optional and then destroyed, and would
    // otherwise clear the mark at once.
    OpeningGuard(OpeningGuard&& other) noexcept : held_(std::exchange(other.held_, false)) {}
    OpeningGuard& operator=(OpeningGuard&&) = delete;
    ~OpeningGuard() {
        if (held_) eq_opening_guard().store(false);
    }

private:
    explicit OpeningGuard(bool held) : held_(held) {}
    bool held_;
};

}  // namespace

std::optional<std::string> eq_window_title(state::AppStore& store, const EqTarget& target) {
    if (target.kind == EqTarget::Kind::output) {
        return outputs_lens(store).with([&](const std::vector<engine::Output>& outputs) -> std::optional<std::string> {
            const auto at = output_index(outputs, target.output_id);
            if (!at) return std::nullopt;
            return "EQ - " + outputs[*at].name;
        });
    }
    // This read subscribes; the name below is then peeked at the position just found. With the
    // track at cue 2, track 0, the title comes from cues[2].tracks[0].
    const auto at = track_position(store, target);
    if (!at) return std::nullopt;
    return "EQ - " + store.peek().project.cues[at->first].tracks[at->second].name;
}

std::optional<reactive::Lens<Equalizer>> target_eq(state::AppStore& store, const EqTarget& target) {
    if (target.kind == EqTarget::Kind::output) {
        const auto at = outputs_lens(store).with(
            [&](const std::vector<engine::Output>& outputs) { return output_index(outputs, target.output_id); });
        if (!at) return std::nullopt;
        // The lens is built on the index found a moment ago. The id is resolved anew on each call,
        // which is why callers ask again for each edit and each render.
        return outputs_lens(store).at(*at).field(&engine::Output::eq, output_eq_step);
    }
    const auto at = track_position(store, target);
    if (!at) return std::nullopt;
    const auto tracks = store.cue(at->first).field(&engine::Cue::tracks, state::cue_tracks_step);
    const auto audio = state::audio_track_selector_at(tracks, at->second);
    // The track exists but is not an audio track, so it has no equaliser to point at.
    if (!audio) return std::nullopt;
    return audio->fields().field(&engine::AudioTrack::eq, audio_eq_step);
}

std::atomic<bool>& eq_opening_guard() {
    static std::atomic<bool> guard{false};
    return guard;
}

runtime::Task<void> open_eq_window(state::AppStore* store, std::shared_ptr<frame::WindowSystem> windows,
                                   EqTarget target) {
    // Checked before the mark is taken and before the open window is asked to close, so a request
    // for a missing target leaves that window alone.
    const auto title = eq_window_title(*store, target);
    if (!title) co_return;
    // Held across the await below: a second request made while the shell is still creating the
    // window ends here instead of opening another one.
    auto guard = OpeningGuard::take();
    if (!guard) co_return;
    const auto handle = store->field(&state::GlobalStore::eq_window, state::StoreField::eq_window);
    // Posted ahead of the new window, so the shell closes the old one first.
    if (auto open = handle.peek().lock()) open->close();
    frame::WindowRequest request;
    request.title = *title;
    request.size = eq_window_size;
    request.min_size = eq_window_size;
    request.focused = true;
    request.root = reactive::component(eq_window, EqWindowProps{target, store});
    auto opened = co_await windows->open(std::move(request), std::nullopt);
    // No window was made: the handle in the store stays as it was, and the guard clears the mark
    // on the way out.
    if (!opened) co_return;
    main::secondary_window_ids().push_back(opened->id);
    handle.write(opened->handle);
}

// Runs again on each render. Every hook is called before the first return, so the placeholder
// renders go through the same hooks in the same order as the full one. props.store must not be
// null.
reactive::Element eq_window(const EqWindowProps& props) {
    state::AppStore& store = *props.store;
    reactive::Scope& scope = reactive::current_scope();
    const webview_shell::PageGeneration page = webview_shell::use_page_generation();
    const auto& window = reactive::use_hook([] { return webview_shell::current_window_context(); });

    // The window's own stores, offered with the shared one to every component of the window.
    const auto& tooltips = reactive::use_hook([] { return controls::TooltipStore(controls::TooltipState{}); });
    const controls::DropdownSignal dropdown = controls::provide_dropdown_signal();
    const auto& alerts = reactive::use_hook([] { return reactive::Store<state::AlertStore>(state::AlertStore{}); });
    const state::AlertLens alert = alerts.lens();
    // The contexts are provided once, on the first render; the 0 is only there because the hook
    // keeps a value.
    reactive::use_hook([&] {
        reactive::provide_context(tooltips);
        reactive::provide_context(main::GlobalStoreContext{&store});
        reactive::provide_context(components::eq_editor::EqEditorStore{&store});
        reactive::provide_context(alert);
        return 0;
    });
    // The window is created hidden, so the first render starts the task that reveals it; later
    // renders start no second one.
    reactive::use_hook([&] { return reactive::spawn(startup::reveal_window(window, true)); });
    frame::use_window_theme(store, window, page);

    const auto selected = reactive::use_signal<std::optional<std::size_t>>(std::nullopt);
    // Holds the window weakly, because the key handler and the effect keep copies of this closure:
    // they must not keep the window alive, and a call after it has gone does nothing.
    const auto close_window = [target = std::weak_ptr<webview_shell::DesktopService>(window)] {
        if (auto live = target.lock()) live->post_window_close(live->window_id());
    };
    // An open alert takes Enter and Escape; then the shared shortcuts; Escape closes an open
    // dropdown list, else the window.
    const auto& keys = reactive::use_hook([&] {
        components::DialogWindow handled{&store, alert, nullptr, close_window};
        handled.close_dropdown = [dropdown] {
            // False tells the key handling that no list was open, so Escape goes on to close the
            // window.
            if (!dropdown.peek()) return false;
            dropdown.write(std::nullopt);
            return true;
        };
        return std::make_shared<const components::DialogWindow>(std::move(handled));
    });
    shared_ui::events::use_key_events([keys = keys](const shared_ui::events::WindowEvent& event) {
        components::dialog_window_keys(event, *keys);
    });
    // The target left the project (deleted, or a new or opened show): the window goes, once.
    const auto& gone = reactive::use_hook([] { return std::make_shared<bool>(false); });
    // The title serves only as an existence test, and reading it subscribes the effect to the
    // outputs or the cues. A rename runs the effect again and changes nothing; once the target is
    // gone, the shared flag keeps further runs from posting a second close.
    reactive::use_effect([&store, target = props.target, gone, close_window] {
        if (eq_window_title(store, target)) return;
        if (std::exchange(*gone, true)) return;
        close_window();
    });
    // One applier for the window's whole life: its waiting flag can hold back a second refresh
    // only if all edits go through the same object.
    const auto& apply = reactive::use_hook([&] { return make_eq_applier(store, props.target, scope); });
    const auto& on_change = reactive::use_hook([apply = apply] {
        return reactive::Callback<Equalizer>([apply](Equalizer eq) { apply->apply(eq); });
    });
    use_eq_analyser(store, props.target, page.generation);

    if (page.recovering) return reactive::placeholder();
    const auto view = target_eq(store, props.target);
    // The target can vanish before the posted close takes effect; until then the window renders
    // empty.
    if (!view) return reactive::placeholder();
    return reactive::el("div")
        .static_attr("style", "display: contents;")
        .child(reactive::component(controls::global_tooltip, controls::GlobalTooltipProps{}))
        .child(reactive::component(controls::global_dropdown, controls::GlobalDropdownProps{}))
        .child(components::alert::alert_layer(alert))
        .child(reactive::el("div")
                   .cls("eq-window full")
                   .child(reactive::component(components::eq_editor::eq_editor,
                                              components::eq_editor::EqEditorProps{*view, selected, on_change})))
        .build();
}

}  // namespace tolvane::ui::windows::eq
