#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "components/cue_list/cue_list.hpp"
#include "components/cue_list/list_rules.hpp"
#include "components/cue_text/cue_text.hpp"
#include "events/key_events.hpp"
#include "frame.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "row_playback/row_playback.hpp"
#include "transport.hpp"
#include "utility/cue_text_format.hpp"
#include "web_remote/remote_cue_rows.hpp"
#include "web_remote_ui/screens.hpp"

namespace web_remote::ui {
namespace {

using shared_ui::components::CueListProps;
using Cues = std::vector<RemoteCue>;

// A Shift-click's range, by cue id, with the selected cue it was taken from. The page acts on one
// cue only (GO and stop take the selection), so the range is shown and nothing more; it lasts while
// its anchor stays the page's selection.
struct ShiftRange {
    std::string anchor;
    std::vector<std::string> ids;
};

// What the list and the text panel show of the selection, recomputed when the cues change but
// re-rendering the screen only when it differs.
struct SelectionView {
    std::optional<std::size_t> selected;
    std::vector<std::size_t> range;
    std::string text;
    std::uint64_t text_row = 0;  // the selected cue's place among the shown rows
    friend bool operator==(const SelectionView&, const SelectionView&) = default;
};

bool shown_in(const RemoteCue& cue, const std::string& group) { return group.empty() || cue.group == group; }

std::optional<std::size_t> index_of(const Cues& cues, const std::optional<std::string>& id) {
    if (!id) return std::nullopt;
    const auto it = std::find_if(cues.begin(), cues.end(), [&](const RemoteCue& c) { return c.id == *id; });
    if (it == cues.end()) return std::nullopt;
    return static_cast<std::size_t>(it - cues.begin());
}

SelectionView selection_view(const Cues& cues, const std::optional<std::string>& selected, const ShiftRange& range,
                             const std::string& group) {
    SelectionView view;
    view.selected = index_of(cues, selected);
    if (!view.selected) return view;
    const RemoteCue& cue = cues[*view.selected];
    view.text = cue.text;
    view.text_row = static_cast<std::uint64_t>(std::count_if(cues.begin(),
                                                             cues.begin() + static_cast<std::ptrdiff_t>(*view.selected),
                                                             [&](const RemoteCue& c) { return shown_in(c, group); }));
    if (range.anchor == cue.id && !range.ids.empty()) {
        const std::unordered_set<std::string_view> ids(range.ids.begin(), range.ids.end());
        for (std::size_t i = 0; i < cues.size(); ++i)
            if (ids.contains(cues[i].id)) view.range.push_back(i);
    }
    return view;
}

// The shown cues from the selected one to `row`, either way round.
ShiftRange range_to(const Cues& cues, std::size_t anchor, std::size_t row, const std::string& group) {
    ShiftRange range{cues[anchor].id, {}};
    const std::size_t last = std::min(std::max(anchor, row), cues.size() - 1);
    for (std::size_t i = std::min(anchor, row); i <= last; ++i)
        if (shown_in(cues[i], group)) range.ids.push_back(cues[i].id);
    return range;
}

// The list's handlers, made once: they read the page's state when they are called.
CueListProps<RemoteCueRows> list_handlers(RemoteApp& app, reactive::Scope& scope, reactive::Signal<ShiftRange> range,
                                          std::shared_ptr<shared_ui::components::ListPointerState> keys) {
    CueListProps<RemoteCueRows> props{.items = cues_lens(app.snapshot)};
    props.on_row_click = [&app, range, keys](std::size_t row, bool additive) {
        const Cues cues = cues_lens(app.snapshot).read();
        if (row >= cues.size()) return;
        // A touch screen's Shift is the hold key, whose click carries no Shift flag.
        const std::optional<std::size_t> anchor = index_of(cues, app.selected.peek());
        if ((additive || keys->shift_held) && anchor) {
            range.write(range_to(cues, *anchor, row, app.active_group.peek()));
            return;
        }
        range.write(ShiftRange{});
        app.select(cues[row].id);
    };
    props.on_play_toggle = [&app, &scope](std::size_t row) {
        const std::optional<RemoteCue> cue = cues_lens(app.snapshot).at(row).try_read();
        if (!cue) return;
        if (app.playback && app.playback->is_active(cue->id))
            send_action(scope, app, remote_protocol::StopCue{cue->id, false});
        else
            send_action(scope, app, remote_protocol::PlayCue{cue->id, false});
    };
    props.on_seek = [&app, &scope](std::size_t row, double fraction) {
        const std::optional<RemoteCue> cue = cues_lens(app.snapshot).at(row).try_read();
        if (cue) send_action(scope, app, remote_protocol::SeekCue{cue->id, fraction, false});
    };
    props.seekable = true;
    props.has_menu = false;
    props.list_kind = shared_ui::components::ListKind::Remote;
    return props;
}

}  // namespace

reactive::Element list_screen() {
    RemoteApp* found = reactive::try_use_context<RemoteApp>();
    if (found == nullptr) return reactive::placeholder();
    RemoteApp& app = *found;
    reactive::Scope& scope = reactive::current_scope();
    // The rows read live playback from their context.
    reactive::use_hook([&] { return reactive::provide_context(shared_ui::RowPlaybackHandle(app.playback)); });

    const reactive::Signal<ShiftRange> range = reactive::use_signal(ShiftRange{});
    // The modifier keys as the list's own rules read them from the window's key messages.
    const auto keys = reactive::use_hook([] { return std::make_shared<shared_ui::components::ListPointerState>(); });
    shared_ui::events::use_key_events([keys](const shared_ui::events::WindowEvent& message) {
        *keys = shared_ui::components::list_window_event(*keys, message, {}, {}).state;
    });
    const CueListProps<RemoteCueRows>& handlers =
        reactive::use_hook([&] { return list_handlers(app, scope, range, keys); });
    const reactive::Memo<SelectionView> selection = reactive::use_memo([&app, range] {
        const std::optional<std::string> selected = app.selected.read();
        const ShiftRange shift = range.read();
        const std::string group = app.active_group.read();
        return cues_lens(app.snapshot).with([&](const Cues& cues) {
            return selection_view(cues, selected, shift, group);
        });
    });

    const SelectionView view = selection.read();
    CueListProps<RemoteCueRows> list = handlers;
    list.selected = view.selected;
    list.selection = view.range;
    list.filter_text = app.active_group.read();
    app.snapshot.lens()
        .field(&RemoteSnapshot::groups, snapshot_field::groups)
        .with([&](const std::vector<RemoteGroup>& groups) {
            list.groups.reserve(groups.size());
            for (const RemoteGroup& g : groups) list.groups.push_back({g.id, g.name, g.color});
        });

    reactive::VNode text = reactive::placeholder();
    if (!shared_ui::utility::cue_text_is_empty(view.text))
        text = reactive::component(shared_ui::components::cue_text,
                                   shared_ui::components::CueTextProps{view.text, "instant", view.text_row, false});

    return reactive::el("div")
        .cls("list-screen content-no-scroll")
        .child(reactive::component(shared_ui::components::cue_list<RemoteCueRows>, std::move(list)))
        .child(std::move(text))
        .child(reactive::component(transport, TransportProps{&app}))
        .build();
}

}  // namespace web_remote::ui
