#include "ui/components/tags/tags_editor.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "assets/assets.hpp"
#include "components/button/button.hpp"
#include "components/popup_button/popup_button.hpp"
#include "components/text_input/text_input.hpp"
#include "engine/project/device_lists.hpp"
#include "engine/project/ops/device_edits.hpp"
#include "engine/state/alert_store.hpp"
#include "engine/state/cue_list.hpp"
#include "engine/state/track_list.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/mounted_element.hpp"
#include "ui/components/ui_names.hpp"
#include "utility/script_template.hpp"
#include "reactive/hooks.hpp"
#include "reactive/store.hpp"

namespace tolvane::ui::components::tags {
namespace {

namespace ops = engine::project_ops;
using engine::Tag;
using engine::TrackTag;
using engine::project::TagCondition;

struct RowHandlers {
    reactive::EventHandler name, rename, remove, status;
};

// What the editor's handlers share. Made once per mounted editor; the handlers hold it weakly.
struct Editor {
    state::AppStore* store = nullptr;
    std::optional<state::AlertLens> alert;  // none: the window asks nothing, so nothing is removed
    reactive::Scope* window_scope = nullptr;  // where the removal waits for its answer
    reactive::Store<std::string> pending{std::string()};
    // The tag under rename and its edited name. Apart, so that typing renders the field alone.
    reactive::Signal<std::optional<std::string>> rename_id;
    reactive::Signal<std::string> rename_text;
    // As the panel last showed them: the handlers act on what the operator saw.
    std::string cue_id, track_id;
    bool track_mode = false;
    // By tag id, so a row's buttons keep their props (and skip their render) across renders.
    std::unordered_map<std::string, RowHandlers> rows;
    reactive::Callback<std::string> set_pending, set_rename_text;
    reactive::Callback<> add, rename, drop_pending;
    reactive::EventHandler add_click, rename_click, cancel_click;
};

const shared_ui::Asset& icon(const char* path) { return shared_ui::asset(path); }

reactive::Lens<std::vector<Tag>> project_tags(const state::AppStore& store) {
    return store.project().field(&engine::project::Project::tags, state::project_tags_step);
}

// The chosen track's conditions, read with subscription to its cue's tracks (so the removal of
// the track renders again); none in project mode.
std::optional<std::vector<TrackTag>> read_conditions(state::AppStore& store, const std::string& cue_id,
                                                     const std::string& track_id, std::uint64_t& hint) {
    if (cue_id.empty() || track_id.empty()) return std::nullopt;
    const auto cue = state::cue_index_by_id(store, cue_id, hint);
    if (!cue) return std::nullopt;
    hint = *cue;
    return state::tracks_of(store, *cue).with(
        [&](const std::vector<engine::Track>& tracks) -> std::optional<std::vector<TrackTag>> {
            for (const engine::Track& t : tracks) {
                if (t.id == track_id) return t.tags;
            }
            return std::nullopt;
        });
}

void rename_tag(Editor& e) {
    if (const auto& id = e.rename_id.peek()) ops::rename_tag(*e.store, *id, e.rename_text.peek());
    e.rename_id.set_if_different(std::nullopt);
}

void start_rename(Editor& e, const std::string& id) {
    const auto& tags = project_tags(*e.store).peek();
    for (const Tag& t : tags) {
        if (t.id != id) continue;
        e.rename_text.write(t.name);
        e.rename_id.write(id);
        return;
    }
}

std::shared_ptr<Editor> make_editor(state::AppStore& store, const state::AlertLens* alert,
                                    reactive::Scope* window_scope) {
    auto editor = std::make_shared<Editor>();
    editor->store = &store;
    if (alert) editor->alert = *alert;
    editor->window_scope = window_scope;
    std::weak_ptr<Editor> weak = editor;
    auto with = [weak](auto act) {
        return [weak, act](auto&&... args) {
            if (auto e = weak.lock()) act(*e, args...);
        };
    };
    editor->set_pending = with([](Editor& e, const std::string& text) { e.pending.lens().write(text); });
    editor->set_rename_text = with([](Editor& e, const std::string& text) {
        if (e.rename_id.peek()) e.rename_text.write(text);
    });
    // Escape in the new-tag field closes the popup (text_input.hpp) and drops the name typed.
    editor->drop_pending = with([](Editor& e) { e.pending.lens().write(std::string()); });
    editor->add = with([](Editor& e) { ops::add_tag(*e.store, e.pending.lens()); });
    editor->rename = with([](Editor& e) { rename_tag(e); });
    editor->add_click = with([](Editor& e, reactive::Event&) { ops::add_tag(*e.store, e.pending.lens()); });
    editor->rename_click = with([](Editor& e, reactive::Event&) { rename_tag(e); });
    editor->cancel_click = with([](Editor& e, reactive::Event&) { e.rename_id.set_if_different(std::nullopt); });
    return editor;
}

RowHandlers make_row(const std::shared_ptr<Editor>& editor, const std::string& id) {
    std::weak_ptr<Editor> weak = editor;
    auto on = [&](void (*act)(Editor&, const std::string&)) {
        return reactive::EventHandler([weak, id, act](reactive::Event&) {
            if (auto e = weak.lock()) act(*e, id);
        });
    };
    return RowHandlers{
        .name = on([](Editor& e, const std::string& tag) {
            if (!e.track_mode) {
                ops::toggle_tag_active(*e.store, tag);
            } else {
                ops::toggle_tag_condition(*e.store, e.cue_id, e.track_id, tag);
            }
        }),
        .rename = on(start_rename),
        .remove = on([](Editor& e, const std::string& tag) {
            if (e.alert) e.window_scope->spawn(ops::confirm_remove_tag(*e.store, *e.alert, tag));
        }),
        .status = on([](Editor& e, const std::string& tag) {
            if (e.track_mode) ops::flip_tag_requirement(*e.store, e.cue_id, e.track_id, tag);
        }),
    };
}

// The handlers of each listed tag, made once per id; those of tags no longer listed are dropped.
const RowHandlers& row_handlers(const std::shared_ptr<Editor>& editor, const std::string& id) {
    auto it = editor->rows.find(id);
    if (it == editor->rows.end()) it = editor->rows.emplace(id, make_row(editor, id)).first;
    return it->second;
}
void drop_unlisted(Editor& editor, const std::vector<Tag>& tags) {
    if (editor.rows.size() <= tags.size()) return;
    std::unordered_set<std::string_view> listed;
    for (const Tag& t : tags) listed.insert(t.id);
    std::erase_if(editor.rows, [&](const auto& entry) { return !listed.contains(entry.first); });
}

controls::ButtonProps icon_button(const char* path, const char* hint, const reactive::EventHandler& onclick) {
    controls::ButtonProps b;
    b.icon = &icon(path);
    b.tooltip = hint;
    b.onclick = onclick;
    return b;
}

reactive::VNode button(controls::ButtonProps props, std::string key) {
    return reactive::component(controls::default_button, std::move(props), std::move(key));
}

struct FieldProps {
    std::shared_ptr<Editor> editor;
    friend bool operator==(const FieldProps&, const FieldProps&) = default;
};

// The popup's content stays hidden until it is placed beside its button, and a hidden field
// cannot take the focus: the field is focused (its text selected) once it shows, or never when
// it does not show within about two seconds.
constexpr std::string_view focus_when_shown_script =
    "{ const box = document.getElementById({0}); let frames = 0; const go = () => { const el = box && "
    "box.querySelector('input'); if (!el || !el.isConnected) return; if (document.visibilityState === 'visible' && "
    "getComputedStyle(el).visibility === 'visible') { el.focus(); el.select(); } else if (++frames < 120) "
    "requestAnimationFrame(go); }; go(); }";

std::atomic<std::uint64_t> next_field_number{0};

// The field in a box that takes no part in the layout, named so the focus script finds it.
reactive::Element focused_when_shown(controls::TextInputProps field) {
    const std::string& id =
        reactive::use_hook([] { return fmt::format("tags-field-{}", next_field_number.fetch_add(1)); });
    const reactive::EventHandler on_mounted = reactive::use_event_handler([id](reactive::Event&) {
        (void)reactive::eval(shared_ui::utility::fill_script(focus_when_shown_script, {fmt::format("\"{}\"", id)}));
    });
    return reactive::el("div")
        .attr("id", id)
        .attr("style", "display: contents;")
        .on("mounted", on_mounted)
        .child(reactive::component(controls::text_input, std::move(field)))
        .build();
}

// The new-tag field: the only reader of the typed name, so a keystroke renders it alone.
reactive::Element new_tag_field(const FieldProps& p) {
    return focused_when_shown({
        .value = p.editor->pending.read(),
        .on_input = p.editor->set_pending,
        .class_name = "fill",
        .style = "min-width: 13em;",  // room for the whole placeholder beside short tag names
        .placeholder = "Enter new tag name",
        .on_enter = p.editor->add,
        .on_escape = p.editor->drop_pending,
    });
}

reactive::Element rename_field(const FieldProps& p) {
    return focused_when_shown({
        .value = p.editor->rename_text.read(),
        .on_input = p.editor->set_rename_text,
        .class_name = "fill",
        .style = "width: 0; min-width: 0;",
        .on_enter = p.editor->rename,
    });
}

reactive::VNode project_row(const std::shared_ptr<Editor>& editor, const Tag& tag, bool under_rename) {
    const RowHandlers& on = row_handlers(editor, tag.id);
    auto row = reactive::el("div").cls("horizontal").key(tag.id);
    if (under_rename) {
        return row.child(reactive::component(rename_field, FieldProps{editor}, "rename"))
            .child(button(icon_button("icons/check.svg", "Confirm rename", editor->rename_click), "confirm"))
            .child(button(icon_button("icons/undo-2.svg", "Cancel rename", editor->cancel_click), "cancel"))
            .build();
    }
    controls::ButtonProps name;
    name.label = tag.name;
    name.align = controls::LabelAlign::Left;
    name.fill = true;
    name.toggled = tag.active;
    name.onclick = on.name;
    return row.child(button(std::move(name), "name"))
        .child(button(icon_button("icons/text-cursor-input.svg", "Rename tag", on.rename), "rename"))
        .child(button(icon_button("icons/x.svg", "Remove tag", on.remove), "remove"))
        .build();
}

const char* status_label(TagCondition c) {
    switch (c) {
        case TagCondition::RequiresOff: return "requires off";
        case TagCondition::RequiresOn: return "requires on";
        case TagCondition::NotRequired: break;
    }
    return "not required";
}

void track_pair(reactive::ElementBuilder& grid, const std::shared_ptr<Editor>& editor, const Tag& tag,
                const std::vector<TrackTag>& conditions) {
    const RowHandlers& on = row_handlers(editor, tag.id);
    const TagCondition condition = engine::project::tag_condition(conditions, tag.id);
    controls::ButtonProps name;
    name.label = tag.name;
    name.align = controls::LabelAlign::Left;
    name.fill = true;
    name.toggled = condition != TagCondition::NotRequired;
    name.onclick = on.name;
    controls::ButtonProps status;
    status.label = status_label(condition);
    status.fill = true;
    status.toggled = condition == TagCondition::RequiresOn;
    status.disabled = condition == TagCondition::NotRequired;
    status.onclick = on.status;
    grid.child(button(std::move(name), "name-" + tag.id)).child(button(std::move(status), "status-" + tag.id));
}

struct PanelProps {
    std::shared_ptr<Editor> editor;
    std::string cue_id;
    std::string track_id;
    friend bool operator==(const PanelProps&, const PanelProps&) = default;
};

// The popup's content. Reads the tags, the chosen track and the rename mark; never the typed
// texts.
reactive::Element tags_panel(const PanelProps& p) {
    const std::shared_ptr<Editor>& editor = p.editor;
    auto& hint = reactive::use_hook([] { return state::unknown_cue_index; });
    const auto conditions = read_conditions(*editor->store, p.cue_id, p.track_id, hint);
    editor->cue_id = p.cue_id;
    editor->track_id = p.track_id;
    editor->track_mode = conditions.has_value();
    const std::optional<std::string> rename = editor->rename_id.read();

    auto content = reactive::el("div").cls("vertical stretch-2");
    content.child(reactive::el("div")
                      .cls("horizontal")
                      .child(reactive::component(new_tag_field, FieldProps{editor}, "new-tag"))
                      .child(button(icon_button("icons/plus.svg", "Add tag", editor->add_click), "add")));
    project_tags(*editor->store).with([&](const std::vector<Tag>& tags) {
        drop_unlisted(*editor, tags);
        if (tags.empty()) {
            content.child(reactive::el("div").cls("label empty-state").text("No tags yet"));
            return;
        }
        const std::vector<std::size_t> order = engine::project::sort_tags(tags);
        if (conditions) {
            auto grid = reactive::el("div").cls("grid-2");
            for (const std::size_t i : order) track_pair(grid, editor, tags[i], *conditions);
            content.child(grid);
            return;
        }
        for (const std::size_t i : order) content.child(project_row(editor, tags[i], rename && *rename == tags[i].id));
    });
    return content.build();
}

}  // namespace

reactive::Element tags_editor(const TagsEditorProps& props) {
    state::AppStore& store = *props.store;
    const state::AlertLens* alert = reactive::try_use_context<state::AlertLens>();
    const std::shared_ptr<Editor>& editor = reactive::use_hook([&] {
        reactive::Scope* root = &reactive::current_scope();
        while (root->parent() != nullptr) root = root->parent();
        return make_editor(store, alert, root);
    });
    auto open = reactive::use_signal(false);
    // Closing the popup abandons a rename; the typed new name stays, unless Escape closed it.
    reactive::use_effect([open, rename = editor->rename_id] {
        if (!open.read()) rename.set_if_different(std::nullopt);
    });
    auto& hint = reactive::use_hook([] { return state::unknown_cue_index; });

    // A condition on a tag that is gone still counts: the track is not unconditional.
    const auto conditions = read_conditions(store, props.cue_id, props.track_id, hint);
    controls::PopupButtonProps popup;
    if (open.read()) {
        popup.children = reactive::component(tags_panel, PanelProps{editor, props.cue_id, props.track_id});
    }
    popup.tooltip = "Tags";
    popup.open = open;
    popup.icon = &icon("icons/tags.svg");
    popup.toggled = conditions && !conditions->empty();
    return reactive::Element(reactive::component(controls::popup_button, std::move(popup)));
}

}  // namespace tolvane::ui::components::tags
