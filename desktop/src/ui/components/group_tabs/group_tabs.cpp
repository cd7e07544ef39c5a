/*
 * Renders the group tabs from the store and turns clicks and menu choices into edits of the
 * project. Rename, delete and add run as coroutines: they raise an alert, wait for the answer, and
 * then write the project back through the store, which renders the bar again. One context menu
 * serves all the group tabs; a right-click records which group it is for in a signal, and the
 * entries look that up when clicked. Sideways scrolling is left to a page script that is evaluated
 * when the strip mounts, with a second script to undo its window listeners when the bar's hooks
 * are destroyed.
 */
#include "ui/components/group_tabs/group_tabs.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/context_menu/context_menu.hpp"
#include "components/tooltip/tooltip.hpp"
#include "engine/project/groups.hpp"
#include "engine/state/alert_store.hpp"
#include "engine/state/selection.hpp"
#include "engine/text.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "reactive/mounted_element.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::group_tabs {

// The flag on the element makes a second run on the same strip a no-op. Moves and releases are
// heard on the window, so a drag goes on outside the strip. Pressing at pageX 200 with scrollLeft
// 50 and moving to 170 gives dx -30: scrollLeft becomes 80 and travelled 30, which is over 5, so
// the click that follows is swallowed. That listener runs in the capture phase to get the click
// before the tab does. The wheel listener must be non-passive, or preventDefault would have no
// effect.
const std::string_view group_tabs_scroll_script = R"JS((() => {
  const strip = document.getElementById("group-tabs-scroll");
  if (!strip || strip._dragScroll) return;
  strip._dragScroll = true;
  // A strip mounted anew replaces the last one's window listeners instead of adding to them.
  const old = window._groupTabsDrag;
  if (old) {
    window.removeEventListener("mousemove", old.onMove);
    window.removeEventListener("mouseup", old.onUp);
  }
  let start = null;
  let travelled = 0;
  strip.addEventListener("wheel", (e) => {
    if (e.deltaY !== 0 && e.deltaX === 0) {
      strip.scrollLeft += e.deltaY;
      e.preventDefault();
    }
  }, { passive: false });
  strip.addEventListener("mousedown", (e) => {
    if (e.button !== 0) return;
    start = { x: e.pageX, scroll: strip.scrollLeft };
    travelled = 0;
  });
  const onMove = (e) => {
    if (!start) return;
    const dx = e.pageX - start.x;
    travelled = Math.max(travelled, Math.abs(dx));
    strip.scrollLeft = start.scroll - dx;
  };
  const onUp = () => { start = null; };
  window.addEventListener("mousemove", onMove);
  window.addEventListener("mouseup", onUp);
  window._groupTabsDrag = { onMove, onUp };
  // A drag never selects the tab it started on.
  strip.addEventListener("click", (e) => {
    if (travelled > 5) {
      e.stopPropagation();
      e.preventDefault();
    }
  }, true);
})();)JS";

// Removing a listener takes the same function object that was added, which is why the scroll
// script leaves both on the window. With nothing stored there, this does nothing.
const std::string_view group_tabs_unmount_script = R"JS((() => {
  const drag = window._groupTabsDrag;
  if (!drag) return;
  window.removeEventListener("mousemove", drag.onMove);
  window.removeEventListener("mouseup", drag.onUp);
  delete window._groupTabsDrag;
})();)JS";

namespace {

namespace project = engine::project;
using shared_ui::components::MenuPoint;
using shared_ui::components::TooltipStore;

// Narrows the project to its groups. Rendering uses read() on it to follow changes; the flows use
// peek() for a single look.
reactive::Lens<std::vector<engine::Group>> groups_of(state::AppStore& store) {
    return store.project().field(&project::Project::groups, state::project_groups_step);
}

// The trimmed text of a confirmed answer; none for anything else or a blank text.
runtime::Task<std::optional<std::string>> ask_name(state::AlertLens alert, state::AlertQuestion question) {
    auto reply = co_await state::wait_alert_reply(state::show_alert(alert, std::move(question)));
    if (!reply || reply->choice != state::AlertChoice::Confirm) co_return std::nullopt;
    // An answer without text counts as an empty one, and the check below turns it into "no name"
    // just like a text of spaces.
    std::string name(engine::trim_unicode_space(reply->text.value_or(std::string())));
    if (name.empty()) co_return std::nullopt;
    co_return name;
}

// The name passed in becomes the initial text of the input: the present name for a rename, a
// proposed one for a new group.
state::AlertQuestion name_question(std::string title, std::string confirm, std::string name) {
    state::AlertQuestion q;
    q.title = std::move(title);
    q.confirm_label = std::move(confirm);
    q.style = state::AlertButtonStyle::Submit;
    q.cancellable = true;
    q.text_input = std::move(name);
    return q;
}

// The id is the flow's own copy, as it is needed again after the wait. The store is a plain
// pointer and must outlive the flow.
runtime::Task<void> rename_flow(state::AppStore* store, state::AlertLens alert, std::string id) {
    // Stays empty if no group has this id; the question then opens with an empty input.
    std::string current;
    for (const engine::Group& g : groups_of(*store).peek())
        if (g.id == id) {
            current = g.name;
            break;
        }
    auto name = co_await ask_name(alert, name_question("Rename Group", "Rename", std::move(current)));
    if (!name) co_return;
    // The group may have gone while the question was up: then nothing is written.
    project::Project edited = store->project().peek();
    // The copy being edited was taken after the answer, so changes made to the project while the
    // question was up are kept.
    if (project::rename_group(edited, id, std::move(*name))) store->project().write(std::move(edited));
}

// Waits for the reply directly instead of through ask_name, since this question has no text to
// trim or check.
runtime::Task<void> delete_flow(state::AppStore* store, state::AlertLens alert, std::string id) {
    auto reply = co_await state::wait_alert_reply(state::show_alert(
        alert, state::danger_question("Delete Group", "Are you sure you want to delete this group? Its cues will be ungrouped.",
                                      "Delete")));
    if (!reply || reply->choice != state::AlertChoice::Confirm) co_return;
    // The selection falls back to "All" (the empty id) before the group goes, so the active group
    // does not name one that is no longer there. If another group is active, it stays selected.
    if (store->active_group().peek() == id) state::select_group(*store, std::string());
    // Copied after the wait, not before: an older copy written back would undo whatever was edited
    // in the meantime.
    project::Project edited = store->project().peek();
    if (project::delete_group(edited, id)) store->project().write(std::move(edited));
}

runtime::Task<void> add_flow(state::AppStore* store, state::AlertLens alert) {
    // The proposed name is worked out from the groups as they are at the click; the user may type
    // over it.
    auto name = co_await ask_name(alert, name_question("New Group", "Add", project::new_group_name(groups_of(*store).peek())));
    if (!name) co_return;
    // Declared outside the update so that the new group's id, known only once it has been added,
    // can be handed to the selection.
    std::string id;
    store->project().update([&](project::Project& p) { id = project::add_group(p, std::move(*name)); });
    // Selecting comes after the update, when the project already holds the group the id refers to.
    state::select_group(*store, std::move(id));
}

// What the handlers share across renders: the "+" button for its tooltip, and the window's
// tooltip store.
struct AddButtonState {
    std::optional<TooltipStore> tooltip;
    // Null until the button's "mounted" event; the tooltip is shown against this element.
    std::shared_ptr<reactive::MountedElement> element;
    // True from a mouse entering the button until it leaves or clicks. The drop guard reads it to
    // learn whether a tooltip may still be up.
    bool hovered = false;
};

std::string tab_class(bool active) { return active ? "tab-btn active" : "tab-btn "; }

}  // namespace

reactive::Element group_tabs(const GroupTabsProps& props) {
    state::AppStore* store = props.store;
    // The alert flows run in the bar's scope: a menu entry's own scope ends as the menu closes.
    reactive::Scope* scope = &reactive::current_scope();
    const state::AlertLens alert = reactive::use_context<state::AlertLens>();
    // The id of the group whose tab was last right-clicked. The menu entries act on this group,
    // which need not be the active one.
    auto menu_group = reactive::use_signal(std::string());
    auto menu_position = reactive::use_signal(MenuPoint{});
    std::optional<TooltipStore> tooltip = shared_ui::components::use_tooltip_store();
    // Made on the first render and kept, so handlers from different renders see the same hover
    // state and element.
    const auto& add_button = reactive::use_hook([&] {
        auto made = std::make_shared<AddButtonState>();
        made->tooltip = tooltip;
        return made;
    });
    // The strip's window listeners leave with the bar. The document is held here: no scope is
    // current while a removed scope's hooks are destroyed.
    reactive::DocumentHandle* document = reactive::try_use_context<reactive::DocumentHandle>();
    // The hook's value is a guard whose function runs when the hook is destroyed, which is the
    // bar's one chance to clean up after itself.
    reactive::use_hook([&] {
        return std::make_shared<reactive::DropGuard>([doc = document ? *document : reactive::DocumentHandle(),
                                                      add_button = add_button] {
            // A button removed under the pointer may get no "mouseleave", so its tooltip has to be
            // taken down here.
            if (add_button->hovered) shared_ui::components::hide_tooltip(add_button->tooltip);
            // Without a document context the handle is the default one, and the script is skipped.
            if (doc) (void)doc->eval(std::string(group_tabs_unmount_script));
        });
    });

    const std::string active = store->active_group().read();
    const std::vector<engine::Group> groups = groups_of(*store).read();

    auto strip = reactive::el("div");
    strip.attr("id", "group-tabs-scroll").cls("group-tabs-scroll").on("mounted", [](reactive::Event&) {
        (void)reactive::eval(std::string(group_tabs_scroll_script));
    });
    // The key ties a tab's element to its group when the list changes. The handlers copy the id,
    // since the groups vector ends with this render.
    for (const engine::Group& group : groups) {
        strip.child(reactive::el("button")
                        .key(group.id)
                        .cls(tab_class(active == group.id))
                        .on("click", [store, id = group.id](reactive::Event&) { state::select_group(*store, id); })
                        .on("contextmenu",
                            [menu_group, menu_position, id = group.id](reactive::Event& e) {
                                // Keeps the browser's own context menu from opening over this one.
                                e.prevent_default();
                                // Stored before the position, so the menu's target is already
                                // right when the position changes. An event without mouse data
                                // leaves the position as it was.
                                menu_group.write(id);
                                if (const auto* m = e.data<reactive::MouseData>())
                                    menu_position.write(std::pair{m->client_x, m->client_y});
                            })
                        .child(reactive::el("div").cls("group-badge group-color-" + std::to_string(group.color)))
                        .child(reactive::el("div").cls("label nowrap-elipsis").text(group.name)));
    }

    // With "display: contents" the wrapper makes no box of its own, so the entries are laid out as
    // if they were the menu's direct children.
    auto items = reactive::el("div").attr("style", "display: contents;");
    items.child(reactive::component(shared_ui::components::context_menu_item,
                                    shared_ui::components::ContextMenuItemProps{
                                        "Select All", [store, menu_group](reactive::Event&) {
                                            // The group is looked up at the click with peek(), so
                                            // the bar does not depend on the signal and a
                                            // right-click does not render it for that reason.
                                            state::select_group_cues(*store, menu_group.peek());
                                        }}));
    items.child(reactive::component(shared_ui::components::context_menu_item,
                                    shared_ui::components::ContextMenuItemProps{
                                        "Rename", [store, alert, menu_group, scope](reactive::Event&) {
                                            // The id is copied into the flow here, so a
                                            // right-click on another tab while the alert is up
                                            // cannot redirect the rename.
                                            scope->spawn(rename_flow(store, alert, menu_group.peek()));
                                        }}));
    items.child(reactive::component(shared_ui::components::context_menu_item,
                                    shared_ui::components::ContextMenuItemProps{
                                        "Delete", [store, alert, menu_group, scope](reactive::Event&) {
                                            scope->spawn(delete_flow(store, alert, menu_group.peek()));
                                        }}));

    return reactive::el("div")
        .cls("tab-bar group-tabs")
        .child(reactive::el("button")
                   .cls(tab_class(active.empty()))
                   .on("click", [store](reactive::Event&) { state::select_group(*store, std::string()); })
                   .text("All"))
        .child(strip)
        .child(reactive::el("button")
                   .cls("tab-btn add-group")
                   .on("mounted",
                       [add_button](reactive::Event& e) {
                           // The tooltip needs the real element for its place, and that exists
                           // only once the button is mounted.
                           if (const auto* m = e.data<reactive::MountedData>()) add_button->element = m->element;
                       })
                   .on("pointerenter",
                       [add_button](reactive::Event& e) {
                           // Touch and pen also raise "pointerenter"; the tooltip is for a
                           // hovering mouse, so other pointer types are ignored.
                           const auto* pointer = e.data<reactive::PointerData>();
                           if (pointer == nullptr || pointer->pointer_type != "mouse") return;
                           add_button->hovered = true;
                           reactive::spawn(shared_ui::components::tooltip_show_future("New group", add_button->element,
                                                                                      add_button->tooltip));
                       })
                   .on("mouseleave",
                       [add_button](reactive::Event&) {
                           add_button->hovered = false;
                           shared_ui::components::hide_tooltip(add_button->tooltip);
                       })
                   .on("click",
                       [store, alert, add_button, scope](reactive::Event&) {
                           // The click leads to an alert, so the tooltip goes first, and the
                           // cleared flag tells the drop guard there is nothing left to hide.
                           add_button->hovered = false;
                           shared_ui::components::hide_tooltip(add_button->tooltip);
                           scope->spawn(add_flow(store, alert));
                       })
                   .text("+"))
        .child(reactive::component(shared_ui::components::context_menu,
                                   shared_ui::components::ContextMenuProps{items.build(), menu_position}))
        .build();
}

}  // namespace tolvane::ui::components::group_tabs
