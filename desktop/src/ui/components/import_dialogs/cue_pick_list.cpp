/*
 * Shows a list of cues to pick from and keeps the caller's set of picked ids in step with the
 * clicks. Clicks, the group dropdown and "Select all" write the picked signal; RowMarks observes
 * it and passes changes on to per-row flags, which the rows read. The rows, ids, signals and marks
 * live together in one shared Links object, built by cue_pick_list and replaced when the rows or
 * the picked signal change. The handlers hold a share of it or copies of what they need, so they
 * stay valid after the render that made them.
 */
#include "ui/components/import_dialogs/cue_pick_list.hpp"

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <utility>

#include <fmt/format.h>

#include "components/button/button.hpp"
#include "components/dropdown/dropdown.hpp"
#include "core/duration_text.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/graph.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/ui_names.hpp"
#include "utility/shown_text.hpp"

namespace tolvane::ui::components::import_dialogs {
namespace {

// The group a "Select Group" value names: its position as decimal text, one leading "+" allowed.
std::optional<std::size_t> group_position(std::string_view value, std::size_t group_count) {
    // One sign at most is dropped: "+2" becomes "2", while "++2" still has a sign left and
    // from_chars rejects it.
    if (value.starts_with('+')) value.remove_prefix(1);
    std::size_t position = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), position);
    // The whole text must be a number within range. With three groups "2" gives 2, but "3", "2x"
    // and an empty text give none.
    if (value.empty() || error != std::errc{} || end != value.data() + value.size() || position >= group_count)
        return std::nullopt;
    return position;
}

// The rows' marks: the one observer of the picked set, which flips the flag of each row whose
// membership changed, so that a click renders that row alone and not ten thousand others.
class RowMarks final : public reactive::Observer {
public:
    // The flags follow the order of ids, so flag(i) belongs to the i-th row.
    RowMarks(reactive::Signal<PickedCueIds> picked, const std::vector<std::string>& ids)
        : picked_(std::move(picked)), flags_(ids.size()) {
        for (std::size_t i = 0; i < ids.size(); ++i) rows_of_.emplace(ids[i], i);
        // Made one at a time so that each row has a signal of its own.
        for (auto& flag : flags_) flag = reactive::Signal<bool>(false);
        // Has to come last, as it sets flags through the row map. This first run also marks the
        // ids that are already picked.
        follow();
    }
    const reactive::Signal<bool>& flag(std::size_t row) const { return flags_[row]; }

private:
    void on_source_changed() override { follow(); }
    void follow() {
        // Reading the set inside the tracked call is what brings the next change back to
        // on_source_changed.
        track_in([&] {
            picked_.with([&](const PickedCueIds& now) {
                // Collected first and erased afterwards, because erasing from shown_ while looping
                // over it would invalidate the loop's iterator.
                std::vector<std::string> gone;
                for (const std::string& id : shown_)
                    if (!now.contains(id)) gone.push_back(id);
                for (const std::string& id : gone) {
                    mark(id, false);
                    shown_.erase(id);
                }
                // An insert succeeds only for ids not shown yet. Going from {a, b} to {b, c} turns
                // a off and c on and leaves b alone.
                for (const std::string& id : now)
                    if (shown_.insert(id).second) mark(id, true);
            });
        });
    }
    void mark(const std::string& id, bool on) {
        // An id that occurs in several rows marks them all; an id with no row marks nothing.
        const auto [first, last] = rows_of_.equal_range(id);
        for (auto it = first; it != last; ++it) flags_[it->second].set_if_different(on);
    }

    reactive::Signal<PickedCueIds> picked_;
    std::unordered_multimap<std::string, std::size_t> rows_of_;
    std::vector<reactive::Signal<bool>> flags_;
    PickedCueIds shown_;  // the set as the flags show it
};

// What every row of one list shares: the rows as the list last got them, their ids in order, the
// signals and the marks. A new list of rows makes new links, and the rows are mounted afresh.
struct Links {
    // Compared with the next props to decide whether these links still fit.
    std::vector<PickRow> rows;
    std::vector<std::string> ids;
    reactive::Signal<PickedCueIds> picked;
    // The id of the last plainly clicked row, kept as an id and not a position so that it still
    // means the same cue in a new list.
    reactive::Signal<std::optional<std::string>> anchor;
    std::unique_ptr<RowMarks> marks;
    // Used as the list element's key, so a higher number makes a fresh element.
    std::uint64_t generation = 0;
};
using SharedLinks = std::shared_ptr<const Links>;

// A plain click toggles the row and makes it the anchor; Shift-click from an anchor that is still
// a row adds the range between them and never unpicks.
void click_row(const Links& links, std::size_t at, bool shift) {
    const std::vector<std::string>& ids = links.ids;
    const std::string& id = ids[at];
    if (shift && links.anchor.peek()) {
        // The anchor may name a cue that has left the list; the click then falls through and acts
        // as a plain one.
        const auto found = std::find(ids.begin(), ids.end(), *links.anchor.peek());
        if (found != ids.end()) {
            const auto from = static_cast<std::size_t>(found - ids.begin());
            links.picked.update([&](PickedCueIds& set) {
                // Min and max let the range run either way: with the anchor at row 5, a
                // Shift-click on row 2 adds rows 2 to 5. The early return leaves the anchor at 5,
                // so a further Shift-click starts from there again.
                for (std::size_t i = std::min(from, at); i <= std::max(from, at); ++i) set.insert(ids[i]);
            });
            return;
        }
    }
    links.picked.update([&](PickedCueIds& set) {
        // Erasing reports whether the id was there; if it was not, the click is a pick.
        if (!set.erase(id)) set.insert(id);
    });
    // Read only by the click handlers: setting it renders nothing.
    links.anchor.set_if_different(id);
}

struct PickRowProps {
    // Compared by pointer, so checking whether a row must render does not compare whole lists.
    SharedLinks links;
    std::size_t index = 0;
    friend bool operator==(const PickRowProps&, const PickRowProps&) = default;
};

// One row, reading its own mark: the list itself never reads the set.
reactive::Element pick_row(const PickRowProps& props) {
    const Links& links = *props.links;
    const bool picked = links.marks->flag(props.index).read();
    const PickRow& cue = links.rows[props.index];
    auto length = el("div").cls("label timestamp");
    // A zero length leaves the cell empty instead of showing a time of zero.
    if (cue.length.secs != 0 || cue.length.nanos != 0) length.text(core::format_hms(cue.length));
    return el("div")
        .cls(fmt::format("cue-row horizontal {}", picked ? "multi-selected" : ""))
        .on("click",
            [links = props.links, at = props.index](reactive::Event& event) {
                // The click may carry either kind of data. With neither, Shift is taken as not
                // held.
                const reactive::PointData* point = event.data<reactive::MouseData>();
                if (point == nullptr) point = event.data<reactive::PointerData>();
                click_row(*links, at, point != nullptr && point->shift_key);
            })
        .child(el("div").cls("label number").text(fmt::format("{:03}", cue.number)))
        .child(el("div").cls("label fill nowrap-elipsis").text(shared_ui::utility::shown_name(cue.name)))
        .child(std::move(length))
        .build();
}

struct TitleRowProps {
    SharedLinks links;
    std::vector<PickGroup> groups;
    friend bool operator==(const TitleRowProps&, const TitleRowProps&) = default;
};

// "Select Group" and "Select all": the one part of the list that reads the whole set.
reactive::Element title_row(const TitleRowProps& props) {
    const Links& links = *props.links;
    // An empty list does not count as fully picked. Picked ids without a row here make no
    // difference to the answer.
    const bool all_picked = !links.ids.empty() && links.picked.with([&](const PickedCueIds& set) {
        return std::all_of(links.ids.begin(), links.ids.end(), [&](const std::string& id) { return set.contains(id); });
    });
    auto row = el("div").cls(props.groups.empty() ? "horizontal end import-column-title"
                                                  : "horizontal space-between import-column-title");
    if (!props.groups.empty()) {
        controls::DropdownProps groups;
        // The option's value is the group's position, which group_position reads back, so two
        // groups with the same name stay distinct.
        for (std::size_t i = 0; i < props.groups.size(); ++i)
            groups.options.push_back({std::to_string(i), props.groups[i].name});
        groups.text = "Select Group";
        groups.on_select = [picked = links.picked, members = props.groups](const controls::DropdownOption& chosen) {
            const auto position = group_position(chosen.value, members.size());
            if (!position) return;
            const auto& cue_ids = members[*position].cue_ids;
            // Replaces the picked set with the group's cues; earlier picks outside the group are
            // dropped.
            picked.write(PickedCueIds(cue_ids.begin(), cue_ids.end()));
        };
        row.child(reactive::component(controls::dropdown, std::move(groups)));
    }
    controls::ButtonProps all;
    all.label = "Select all";
    all.toggled = all_picked;
    // Acts on the state the button was rendered with: when toggled it empties the whole set,
    // otherwise it writes exactly the ids of this list.
    all.onclick = [links = props.links, all_picked](reactive::Event&) {
        links->picked.write(all_picked ? PickedCueIds{} : PickedCueIds(links->ids.begin(), links->ids.end()));
    };
    row.child(reactive::component(controls::default_button, std::move(all)));
    return row.build();
}

// Shares the row and cell classes with pick_row, so the titles follow the same column styling as
// the values beneath them.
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

}  // namespace

reactive::Element cue_pick_list(const CuePickListProps& props) {
    // Lives outside the links, so the anchor survives a change of rows.
    const auto anchor = reactive::use_signal(std::optional<std::string>());
    auto& links = reactive::use_hook([] { return SharedLinks(); });
    // A change of picks alone does not get here: the signal is compared as a signal, and its
    // contents reach the rows through the marks.
    if (!links || links->rows != props.cues || !(links->picked == props.picked)) {
        auto made = std::make_shared<Links>();
        made->rows = props.cues;
        made->ids.reserve(props.cues.size());
        for (const PickRow& row : props.cues) made->ids.push_back(row.id);
        made->picked = props.picked;
        made->anchor = anchor;
        // Needs the finished ids, since it sizes its flags and maps its rows from them.
        made->marks = std::make_unique<RowMarks>(props.picked, made->ids);
        made->generation = links ? links->generation + 1 : 0;
        links = std::move(made);
    }

    std::vector<VNode> rows;
    // Room for n rows and the n - 1 separators between them.
    rows.reserve(links->rows.size() * 2);
    for (std::size_t i = 0; i < links->rows.size(); ++i) {
        if (i > 0) rows.push_back(el("div").cls("cue-row-separator").build());
        rows.push_back(reactive::component(pick_row, PickRowProps{links, i}));
    }

    return el("div")
        .cls("vertical import-column")
        .child(reactive::component(title_row, TitleRowProps{links, props.groups}))
        .child(header())
        .child(el("div")
                   .cls("cue-list-container content-no-scroll pick-list")
                   .child(el("div")
                              .cls("cue-list content")
                              .key(std::to_string(links->generation))
                              .children(std::move(rows))))
        .build();
}

}  // namespace tolvane::ui::components::import_dialogs
