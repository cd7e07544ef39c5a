/*
 * Draws the group tabs purely from its props and keeps no state of its own. A click only hands an
 * id to on_select; the mark moves once the owner renders again with another active id. An active
 * id that no group has would leave every tab unmarked, "All" included, which is the case
 * shown_group turns into the empty id.
 */
#include "remote_group_tabs.hpp"

#include <algorithm>
#include <utility>

#include "reactive/component.hpp"

namespace web_remote::ui {
namespace {

std::string tab_class(bool active) { return active ? "tab-btn active" : "tab-btn "; }

}  // namespace

std::string shown_group(std::string_view active, const std::vector<RemoteGroup>& groups) {
    const bool known = std::any_of(groups.begin(), groups.end(), [&](const RemoteGroup& g) { return g.id == active; });
    return known ? std::string(active) : std::string();
}

std::vector<shared_ui::components::GroupEntry> group_entries(const std::vector<RemoteGroup>& groups) {
    std::vector<shared_ui::components::GroupEntry> entries;
    entries.reserve(groups.size());
    for (const RemoteGroup& g : groups) entries.push_back({g.id, g.name, g.color});
    return entries;
}

reactive::Element remote_group_tabs(const RemoteGroupTabsProps& props) {
    auto strip = reactive::el("div");
    strip.cls("group-tabs-scroll");
    for (const RemoteGroup& group : props.groups) {
        // The handler runs after this render has returned, so it owns copies of the callback and
        // the id instead of references into props.
        strip.child(reactive::el("button")
                        .key(group.id)
                        .cls(tab_class(props.active == group.id))
                        .on("click", [f = props.on_select, id = group.id](reactive::Event&) { f(id); })
                        .child(reactive::el("div").cls("group-badge group-color-" + std::to_string(group.color)))
                        .child(reactive::el("div").cls("label nowrap-elipsis").text(group.name)));
    }
    // "All" stands beside the strip, not in it, and reports the same empty id that marks it as
    // active.
    return reactive::el("div")
        .cls("tab-bar group-tabs")
        .child(reactive::el("button")
                   .cls(tab_class(props.active.empty()))
                   .on("click", [f = props.on_select](reactive::Event&) { f(std::string()); })
                   .text("All"))
        .child(std::move(strip))
        .build();
}

}  // namespace web_remote::ui
