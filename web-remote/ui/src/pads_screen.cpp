// The remote's pads: the pinned strip, the group tabs and the paged pad grid, over the snapshot's
// cues. Like the desk's pad view, but read-only and remote: a pad's fire, stop and seek become
// remote actions sent with the pad flag (a pinned cue then skips the desk's repeat guard); no pad
// moves the page's selection. The group tab filters both the strip and the grid; the tab and the
// grid's page live in RemoteApp, so they survive a switch to another screen.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/pad_grid/pad_grid.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/hooks.hpp"
#include "remote_group_tabs.hpp"
#include "screen_actions.hpp"
#include "web_remote/remote_cue_rows.hpp"
#include "web_remote_ui/screens.hpp"

namespace web_remote::ui {
namespace {

using shared_ui::components::PadGridProps;
using shared_ui::components::SeekHandler;

reactive::Lens<std::vector<RemoteGroup>> groups_lens(const SnapshotStore& snapshot) {
    return snapshot.lens().field(&RemoteSnapshot::groups, snapshot_field::groups);
}

// The positions in `cues` of the cues that become pads, in show order: those of `group` (every cue
// when it is empty), and of those only the pinned ones for the strip.
std::vector<std::size_t> pad_positions(const std::vector<RemoteCue>& cues, bool pinned, const std::string& group) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < cues.size(); ++i) {
        if ((!pinned || cues[i].pinned) && (group.empty() || cues[i].group == group)) out.push_back(i);
    }
    return out;
}

runtime::Task<void> no_seek() { co_return; }

struct RemotePadsProps {
    bool pinned = false;  // the pinned strip; else the paged grid
    friend bool operator==(const RemotePadsProps&, const RemotePadsProps&) = default;
};

reactive::Element remote_pads(const RemotePadsProps& props) {
    RemoteApp* app = reactive::try_use_context<RemoteApp>();
    reactive::Scope* scope = &page_scope();
    const bool pinned = props.pinned;
    auto strip = reactive::use_reactive(pinned);

    auto positions = reactive::use_memo([app, strip] {
        std::vector<std::size_t> out;
        if (app == nullptr) return out;
        const std::string group = shown_group(app->active_group.read(), groups_lens(app->snapshot).read());
        cues_lens(app->snapshot).with([&](const std::vector<RemoteCue>& cues) {
            out = pad_positions(cues, strip.read(), group);
        });
        return out;
    });

    // Each handler takes the cue's id when the gesture arrives, so a snapshot that moves cues
    // before the request leaves cannot turn it onto another cue.
    auto on_page = reactive::use_callback<std::size_t>([app, pinned](std::size_t page) {
        if (!pinned) app->pad_view_index.set_if_different(page);
    });
    auto on_play = reactive::use_callback<std::size_t>([app, scope](std::size_t at) {
        if (auto id = cue_id_at(app->snapshot, at))
            scope->spawn(send_action(app, remote_protocol::PlayCue{std::move(*id), true}));
    });
    auto on_stop = reactive::use_callback<std::size_t>([app, scope](std::size_t at) {
        if (auto id = cue_id_at(app->snapshot, at))
            scope->spawn(send_action(app, remote_protocol::StopCue{std::move(*id), true}));
    });
    SeekHandler& on_seek = reactive::use_hook([] { return SeekHandler(); });
    on_seek.repoint([app](std::size_t at, double fraction) {
        std::optional<std::string> id = cue_id_at(app->snapshot, at);
        if (!id) return no_seek();
        // The grid holds the released position on the pad until the desk has answered.
        return send_action(app, remote_protocol::SeekCue{std::move(*id), fraction, true});
    });

    if (app == nullptr) return reactive::placeholder();
    std::vector<std::size_t> indices = positions.read();
    if (pinned && indices.empty()) return reactive::placeholder();

    PadGridProps<RemoteCueRows> grid{.items = cues_lens(app->snapshot)};
    grid.indices = std::move(indices);
    grid.groups = group_entries(groups_lens(app->snapshot).read());
    grid.on_page = on_page;
    grid.on_play = on_play;
    grid.on_stop = on_stop;
    grid.on_seek = on_seek;
    grid.page = pinned ? 0 : static_cast<std::size_t>(app->pad_view_index.read());
    return shared_ui::components::pad_view_grid(std::move(grid), pinned);
}

struct PadsBodyProps {
    friend bool operator==(const PadsBodyProps&, const PadsBodyProps&) = default;
};

reactive::Element pads_body(const PadsBodyProps&) {
    RemoteApp* app = reactive::try_use_context<RemoteApp>();
    auto on_select = reactive::use_callback<std::string>([app](std::string id) {
        if (app != nullptr) app->active_group.set_if_different(std::move(id));
    });
    provide_playback(app);
    if (app == nullptr) return reactive::placeholder();

    std::vector<RemoteGroup> groups = groups_lens(app->snapshot).read();
    std::string active = shown_group(app->active_group.read(), groups);
    return reactive::el("div")
        .cls("pads-screen vertical stretch-2 fill")
        .child(reactive::component(remote_pads, RemotePadsProps{true}))
        .child(reactive::component(remote_group_tabs,
                                   RemoteGroupTabsProps{std::move(groups), std::move(active), on_select}))
        .child(reactive::component(remote_pads, RemotePadsProps{false}))
        .build();
}

}  // namespace

// A component of its own, so that its hooks are its own wherever the root places it.
reactive::Element pads_screen() { return reactive::Element(reactive::component(pads_body, PadsBodyProps{})); }

}  // namespace web_remote::ui
