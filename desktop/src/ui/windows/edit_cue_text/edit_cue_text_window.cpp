#include "ui/windows/edit_cue_text/edit_cue_text_window.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/record_id.hpp"
#include "engine/state/alert_store.hpp"
#include "events/key_events.hpp"
#include "process/shortcuts.hpp"
#include "process/startup.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "reactive/mounted_element.hpp"
#include "ui/components/alert/alert.hpp"
#include "ui/components/cue_rich_toolbar/cue_rich_toolbar.hpp"
#include "ui/components/dialog_window_keys.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/edit_cue_text/cue_rich_editor.hpp"
#include "ui/windows/frame/window_frame.hpp"

namespace tolvane::ui::windows::edit_cue_text {

namespace toolbar = components::cue_rich_toolbar;

namespace {

// What the window keeps for its life: the editor's element id, the running wiring task and the
// cue text the editor last agreed with (seeded from, or stored by it). A cue text that differs
// from it was written by someone else, and the editor is seeded again from it, so the next
// keystroke does not write back the editor's older markup over that change.
struct EditorState {
    std::string cue_id;
    std::string editor_id = "cue-rich-" + core::random_uuid();
    std::optional<reactive::TaskId> wiring;
    std::optional<std::string> agreed_text;
};

std::optional<std::string> cue_text_of(const std::vector<engine::Cue>& cues, const std::string& cue_id) {
    for (const engine::Cue& cue : cues) {
        if (cue.id == cue_id) return cue.text;
    }
    return std::nullopt;
}

// The cue's text; none when the cue is not in the list. Reading it subscribes to the cue list.
std::optional<std::string> read_cue_text(state::AppStore& store, const std::string& cue_id) {
    return store.cues().with([&](const std::vector<engine::Cue>& cues) { return cue_text_of(cues, cue_id); });
}

// The editor's reports, one store write each, until the page's channel goes.
runtime::Task<void> cue_rich_editor_task(std::shared_ptr<reactive::Evaluator> evaluation, state::AppStore* store,
                                         std::shared_ptr<EditorState> editor) {
    for (;;) {
        auto message = co_await evaluation->recv();
        if (!message) co_return;
        const auto html = cue_rich_input_html(*message);
        if (!html) continue;
        if (auto stored = store_cue_rich_input(*store, editor->cue_id, *html)) editor->agreed_text = std::move(*stored);
    }
}

// The window's own keys; answers whether the key was one. Ctrl means Ctrl without Shift or Alt.
bool editor_key(const KeyEvent& key) {
    if (!key.ctrl || key.shift || key.alt) return false;
    if (key.code == "KeyU") {
        toolbar::run_rich_text_command(toolbar::underline_script);
        return true;
    }
    static constexpr std::string_view digits[] = {"Digit1", "Digit2", "Digit3", "Digit4", "Digit5"};
    for (std::size_t i = 0; i < std::size(digits); ++i) {
        if (key.code == digits[i]) {
            toolbar::exec_rich_text_color(toolbar::colour_swatches[i].property);
            return true;
        }
    }
    return false;
}

}  // namespace

reactive::Element edit_cue_text_window(const CueWindowProps& props) {
    state::AppStore& store = *props.store;
    reactive::Scope& scope = reactive::current_scope();
    const frame::WindowRoot root = frame::use_window_root(store);
    const webview_shell::PageGeneration page = root.page;
    const webview_shell::DesktopHandle& window = root.window;
    const state::AlertLens alert = root.alert;
    // Held for the effect, which may run with no scope current.
    const auto& document = reactive::use_hook([&] {
        const auto* found = scope.find_context<reactive::DocumentHandle>();
        return found ? *found : reactive::DocumentHandle();
    });
    const auto& editor = reactive::use_hook([&] {
        auto made = std::make_shared<EditorState>();
        made->cue_id = props.cue_id;
        return made;
    });

    frame::use_window_theme(store, window, page);
    reactive::use_hook([&] { return reactive::spawn(startup::reveal_window(window, false)); });

    const auto close_window = [target = std::weak_ptr<webview_shell::DesktopService>(window)] {
        if (auto live = target.lock()) live->post_window_close(live->window_id());
    };
    // The cue removed (or never there): the window closes without a close request.
    reactive::use_effect([&store, editor = editor, close_window] {
        if (!read_cue_text(store, editor->cue_id)) close_window();
    });
    // A cue text written elsewhere while the editor is open becomes the editor's markup.
    reactive::use_effect([&store, editor = editor, document = document] {
        const auto text = read_cue_text(store, editor->cue_id);
        if (!text || !editor->wiring || !document || text == editor->agreed_text) return;
        editor->agreed_text = *text;
        (void)document->eval(cue_rich_reseed_script(editor->editor_id, editor_seed_markup(text)));
    });

    const auto& keys = reactive::use_hook([&] {
        components::DialogWindow handled{&store, alert, nullptr, close_window};
        return std::make_shared<const components::DialogWindow>(std::move(handled));
    });
    shared_ui::events::use_key_events([keys = keys](const shared_ui::events::WindowEvent& event) {
        if (event.type() != "keydown") return;
        if (!keys->alert.peek().open && editor_key(key_event(event))) return;
        components::dialog_window_keys(event, *keys);
    });

    // On every mount of the editor (again on a rebuilt page): one wiring task, seeded from the
    // cue's stored text.
    const auto& wire = reactive::use_hook([&] {
        return reactive::EventHandler([&scope, &store, editor = editor](reactive::Event&) {
            if (editor->wiring) scope.cancel_task(*editor->wiring);
            const auto text = cue_text_of(store.cues().peek(), editor->cue_id);
            editor->agreed_text = text;
            auto evaluation = reactive::eval(cue_rich_mount_script(editor->editor_id, editor_seed_markup(text)));
            editor->wiring = scope.spawn(cue_rich_editor_task(std::move(evaluation), &store, editor));
        });
    });

    if (page.recovering || !read_cue_text(store, editor->cue_id)) return reactive::placeholder();
    return reactive::el("div")
        .attr("style", "display: contents;")
        .child(components::alert::alert_layer(alert))
        .child(reactive::el("div")
                   .static_attr("class", "container vertical stretch-2 padding")
                   .child(reactive::component(toolbar::cue_rich_formatting_toolbar, toolbar::CueRichToolbarProps{}))
                   .child(reactive::el("div")
                              .static_attr("id", editor->editor_id)
                              .static_attr("class", "cue-rich-editor fill")
                              .static_attr("contenteditable", "true")
                              .on("mounted", wire)))
        .build();
}

}  // namespace tolvane::ui::windows::edit_cue_text
