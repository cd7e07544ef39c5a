#include "ui/components/import_dialogs/cue_pick_list.hpp"

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "components/button/button.hpp"
#include "components/dropdown/dropdown.hpp"
#include "core/duration_text.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"

namespace tolvane::ui::components::import_dialogs {
namespace {

namespace controls = shared_ui::components;
using reactive::el;
using reactive::VNode;
using RowIds = std::shared_ptr<const std::vector<std::string>>;

// The group a "Select Group" value names: its position as decimal text, one leading "+" allowed.
std::optional<std::size_t> group_position(std::string_view value, std::size_t group_count) {
    if (value.starts_with('+')) value.remove_prefix(1);
    std::size_t position = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), position);
    if (value.empty() || error != std::errc{} || end != value.data() + value.size() || position >= group_count)
        return std::nullopt;
    return position;
}

// A plain click toggles the row and makes it the anchor; Shift-click from an anchor that is still
// a row adds the range between them and never unpicks.
void click_row(const reactive::Signal<PickedCueIds>& picked, const reactive::Signal<std::optional<std::string>>& anchor,
               const RowIds& ids, std::size_t at, bool shift) {
    const std::string& id = (*ids)[at];
    if (shift && anchor.peek()) {
        const auto found = std::find(ids->begin(), ids->end(), *anchor.peek());
        if (found != ids->end()) {
            const auto from = static_cast<std::size_t>(found - ids->begin());
            picked.update([&](PickedCueIds& set) {
                for (std::size_t i = std::min(from, at); i <= std::max(from, at); ++i) set.insert((*ids)[i]);
            });
            return;
        }
    }
    picked.update([&](PickedCueIds& set) {
        if (!set.erase(id)) set.insert(id);
    });
    // Read only by the click handlers: setting it renders nothing.
    anchor.set_if_different(id);
}

VNode header() {
    return el("div")
        .cls("cue-list-header")
        .child(el("div")
                   .cls("cue-row horizontal placeholder")
                   .child(el("div").cls("label number").text("#"))
                   .child(el("div").cls("label fill").text("Name"))
                   .child(el("div").cls("label timestamp").text("Length")))
        .build();
}

VNode title_row(const CuePickListProps& props, const RowIds& ids, bool all_picked) {
    auto row = el("div").cls(props.groups.empty() ? "horizontal end import-column-title"
                                                  : "horizontal space-between import-column-title");
    if (!props.groups.empty()) {
        controls::DropdownProps groups;
        for (std::size_t i = 0; i < props.groups.size(); ++i)
            groups.options.push_back({std::to_string(i), props.groups[i].name});
        groups.text = "Select Group";
        groups.on_select = [picked = props.picked, members = props.groups](const controls::DropdownOption& chosen) {
            const auto position = group_position(chosen.value, members.size());
            if (!position) return;
            const auto& cue_ids = members[*position].cue_ids;
            picked.write(PickedCueIds(cue_ids.begin(), cue_ids.end()));
        };
        row.child(reactive::component(controls::dropdown, std::move(groups)));
    }
    controls::ButtonProps all;
    all.label = "Select all";
    all.toggled = all_picked;
    all.onclick = [picked = props.picked, ids, all_picked](reactive::Event&) {
        picked.write(all_picked ? PickedCueIds{} : PickedCueIds(ids->begin(), ids->end()));
    };
    row.child(reactive::component(controls::default_button, std::move(all)));
    return row.build();
}

}  // namespace

reactive::Element cue_pick_list(const CuePickListProps& props) {
    const auto anchor = reactive::use_signal(std::optional<std::string>());
    auto ids = std::make_shared<std::vector<std::string>>();
    ids->reserve(props.cues.size());
    for (const PickRow& row : props.cues) ids->push_back(row.id);
    const RowIds row_ids = std::move(ids);

    std::vector<VNode> rows;
    rows.reserve(props.cues.size() * 2);
    bool all_picked = !props.cues.empty();
    props.picked.with([&](const PickedCueIds& picked) {
        for (std::size_t i = 0; i < props.cues.size(); ++i) {
            const PickRow& cue = props.cues[i];
            const bool is_picked = picked.contains(cue.id);
            all_picked = all_picked && is_picked;
            if (i > 0) rows.push_back(el("div").cls("cue-row-separator").build());
            auto length = el("div").cls("label timestamp");
            if (cue.length.secs != 0 || cue.length.nanos != 0) length.text(core::format_hms(cue.length));
            rows.push_back(
                el("div")
                    .cls(fmt::format("cue-row horizontal {}", is_picked ? "multi-selected" : ""))
                    .on("click",
                        [picked = props.picked, anchor, row_ids, i](reactive::Event& event) {
                            const reactive::PointData* point = event.data<reactive::MouseData>();
                            if (point == nullptr) point = event.data<reactive::PointerData>();
                            click_row(picked, anchor, row_ids, i, point != nullptr && point->shift_key);
                        })
                    .child(el("div").cls("label number").text(fmt::format("{:03}", cue.number)))
                    .child(el("div").cls("label fill nowrap-elipsis").text(cue.name))
                    .child(std::move(length))
                    .build());
        }
    });

    return el("div")
        .cls("vertical import-column")
        .child(title_row(props, row_ids, all_picked))
        .child(header())
        .child(el("div")
                   .cls("cue-list-container content-no-scroll pick-list")
                   .child(el("div").cls("cue-list content").children(std::move(rows))))
        .build();
}

}  // namespace tolvane::ui::components::import_dialogs
