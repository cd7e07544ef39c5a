#pragma once
// The remote's group tab bar: "All" and then one tab per group of the show, with its colour badge,
// in the main window's tab classes. Read-only: the remote neither adds, renames nor deletes groups,
// so there is no "+" and no menu. A click reports the tab's group id (empty for "All"); the owner
// keeps the choice. UI thread only.
#include <string>
#include <string_view>
#include <vector>

#include "components/cue_row/row_traits.hpp"
#include "reactive/callback.hpp"
#include "reactive/element.hpp"
#include "web_remote/snapshot.hpp"

namespace web_remote::ui {

struct RemoteGroupTabsProps {
    std::vector<RemoteGroup> groups;
    std::string active;  // the group id whose tab is marked; empty: "All"
    reactive::Callback<std::string> on_select;
    friend bool operator==(const RemoteGroupTabsProps&, const RemoteGroupTabsProps&) = default;
};

reactive::Element remote_group_tabs(const RemoteGroupTabsProps& props);

// The group filter in force: `active` while it names a group of the show, else every cue (empty),
// so a group deleted on the desk does not leave the page filtering on nothing.
std::string shown_group(std::string_view active, const std::vector<RemoteGroup>& groups);

// The snapshot's groups as the pads' and rows' badges take them.
std::vector<shared_ui::components::GroupEntry> group_entries(const std::vector<RemoteGroup>& groups);

}  // namespace web_remote::ui
