/*
 * Turns the row's props, its record and the live playback into one element, and turns the page's
 * events back into calls of the list's handlers. Data runs one way: props are mirrored into
 * signals, the status memo and the peaks and shape memos derive from them, and the render reads
 * the results to choose each piece. All hooks run first, unconditionally and in one fixed order,
 * before anything depends on the record. The only record writes go through apply_to_targets, from
 * the finished and pinned menu entries. Two shared cells that are not signals, the traits context
 * and has_played, carry values between renders without causing one.
 */
#pragma once
// The row component's definition (included at the end of cue_row.hpp). The type-independent texts
// and rules are in row_parts.hpp; what is here reads the record and wires the handlers.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "assets/assets.hpp"
#include "components/button/button.hpp"
#include "components/context_menu/context_menu.hpp"
#include "components/cue_row/row_parts.hpp"
#include "components/error_icon/error_icon.hpp"
#include "components/overlay_press/overlay_press.hpp"
#include "core/duration_text.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "utility/number_text.hpp"
#include "utility/shown_text.hpp"

namespace shared_ui::components {
namespace row_detail {

// A click on one of the row's own buttons acts on the button only: it must not select the row.
inline void stop_at_button(reactive::Event& event) { event.stop_propagation(); }

// ContextMenuProps takes a single element, so the entries need one wrapper. With `display:
// contents` the wrapper makes no box of its own, and the entries lay out as if they were direct
// children of the menu.
inline reactive::Element menu_entries(std::vector<reactive::VNode> items) {
    return reactive::el("div").attr("style", "display: contents;").children(std::move(items));
}

inline reactive::VNode menu_item(std::string label, reactive::EventHandler onclick) {
    return reactive::component(context_menu_item, ContextMenuItemProps{std::move(label), std::move(onclick)});
}

// An empty onmousedown is the usual case; only the drag handle passes one, because a drag has to
// begin at the press and not at the click.
inline reactive::VNode flat_button(const char* icon, std::string class_name, reactive::EventHandler onclick,
                                   reactive::EventHandler onmousedown = {}) {
    ButtonProps props;
    props.flat = FlatStyle::Flat;
    // The button props hold a pointer, not a copy, so asset() has to return a reference to
    // something that outlives the button.
    props.icon = &asset(icon);
    props.class_name = std::move(class_name);
    // A scroll repaints every visible row's buttons; filtered images made up a third of that paint.
    props.icon_mask = true;
    props.onclick = std::move(onclick);
    props.onmousedown = std::move(onmousedown);
    return reactive::component(default_button, std::move(props));
}

// The svg of the row waveform, stretched over the row or, for the played copy, kept at the row's
// full width inside the clip.
inline reactive::VNode wave_svg(std::string cls, std::optional<std::string> style, const WavePoints& shape) {
    auto svg = reactive::svg_el("svg");
    svg.cls(std::move(cls));
    if (style) svg.attr("style", std::move(*style));
    // One unit of width per count and a fixed height of 2: a shape with count 200 gives "0 0 200
    // 2". With the aspect ratio off, the polygon stretches to whatever size the CSS gives the svg,
    // so the points need no recalculation when the row's width changes.
    svg.attr("viewBox", fmt::format("0 0 {} 2", shape.count))
        .attr("preserveAspectRatio", "none")
        .child(reactive::svg_el("polygon").attr("points", shape.points));
    return svg.build();
}

}  // namespace row_detail

// Writes `value` through `set` into every target of a menu action that still names a record: the
// whole selection when the row is in it, else the row alone.
template <RowTraits Traits, class Set>
void apply_to_targets(const std::optional<reactive::Lens<std::vector<typename Traits::Record>>>& items,
                      const std::vector<std::size_t>& selection, std::size_t index, Set set, bool value) {
    // A row without a list has nothing to write to. With a selection of 2, 4 and 5, an action on
    // row 4 writes all three records, while one on row 7 writes only record 7 and leaves the
    // selection's records alone.
    if (!items) return;
    for (std::size_t target : selection_for_click(selection, index)) {
        auto entry = items->at(target);
        // The selection holds positions, not records, so one of them may no longer name a record
        // after the list has shrunk. Such a target is passed over and the rest are still written.
        if (!entry.exists()) continue;
        entry.update([&](typename Traits::Record& record) { set(record, value); });
    }
}

// Instantiated once per record type. `props.index` names the record that is read, while
// `props.report_index` is what the handlers send back, so the two must not be swapped when a
// handler is added.
template <RowTraits Traits>
reactive::Element cue_row(const CueRowProps<Traits>& props) {
    using Record = typename Traits::Record;
    using reactive::el;
    using reactive::Event;
    // These have to be tested with `if constexpr`: the discarded branch is not instantiated, so
    // the cue-only and track-only calls on Traits compile for record types whose traits lack them.
    constexpr bool is_cue = Traits::type == RowType::Cue;
    constexpr bool is_track = Traits::type == RowType::Track;

    // One point per menu, the row's and the group badge's. An empty point means the menu is
    // closed; the contextmenu handlers open a menu by writing the mouse's client position.
    auto menu_point = reactive::use_signal(MenuPoint{});
    auto group_menu_point = reactive::use_signal(MenuPoint{});
    auto hovered = reactive::use_signal(false);
    auto hover_fraction = reactive::use_signal(std::optional<double>{});
    // Once a row has shown its waveform it keeps it (a stopped cue keeps its shape), so the costly
    // overview is asked for only by rows that showed it and then follows the cue's changes.
    auto wave_latch = reactive::use_signal(false);
    // Whether this row has played or been seeked since it was made, so that its element may hold a
    // fill the page wrote (see row_style).
    auto has_played = reactive::use_hook([] { return std::make_shared<bool>(false); });

    // What the memos read of the props, as signals so the memos follow new values.
    auto index = reactive::use_reactive(props.index);
    auto items = reactive::use_reactive(props.items);
    // Only the presence of the callback is mirrored, so a new preview handler in the props does
    // not by itself rerun the status memo; gaining or losing one does.
    auto preview_tracking = reactive::use_reactive(static_cast<bool>(props.on_preview));
    // The context may be absent. The empty handle that then stands in makes status return a
    // default RowStatus and peaks an empty list, so the row still renders, without playback.
    const RowPlaybackHandle* found = reactive::try_use_context<RowPlaybackHandle>();
    auto playback = reactive::use_reactive(found != nullptr ? *found : RowPlaybackHandle{});
    auto context = reactive::use_hook([] { return std::make_shared<std::optional<typename Traits::Context>>(); });
    // Refilled at each render and before the memo below is made, because the memo dereferences the
    // optional and would find it empty on its first run. The memo captures the shared cell, not
    // its content, and so sees the newest context when it runs. Filling the cell is a plain write
    // and does not rerun the memo.
    context->emplace(Traits::use_row_context());

    auto status = reactive::use_memo([index, items, preview_tracking, playback, context]() -> RowStatus {
        // All four signals are read before the test for missing values. Were the reads mixed with
        // early returns, a run that stopped at a missing index would not be subscribed to the
        // others.
        const std::optional<std::size_t> at = index.read();
        const auto lens = items.read();
        const bool tracking = preview_tracking.read();
        const RowPlaybackHandle handle = playback.read();
        if (!at || !lens || !handle) return {};
        return Traits::row_status(*lens, *at, *handle, tracking, **context);
    });
    auto peaks = reactive::use_memo([index, items, playback, wave_latch]() -> std::vector<float> {
        // Here the early return comes first on purpose: until the latch is set the memo depends on
        // the latch alone, so changes to the record or the playback cost nothing in rows that have
        // never shown a waveform.
        if (!wave_latch.read()) return {};
        if constexpr (is_cue) {
            const std::optional<std::size_t> at = index.read();
            const auto lens = items.read();
            const RowPlaybackHandle handle = playback.read();
            if (!at || !lens || !handle) return {};
            const Record* record = record_in_place(lens->at(*at));
            if (!record) return {};
            return Traits::wave_overview(*record, *handle);
        } else {
            return {};
        }
    });
    // The polygon text is its own memo, so renders caused by hovering, seeking or selecting reuse
    // it and only new peaks rebuild it.
    auto shape = reactive::use_memo(
        [peaks] { return peaks.with([](const std::vector<float>& p) { return wave_polygon_points(p); }); });

    // Handlers: stable identities whose targets follow the newest props.
    const std::size_t report = props.report_index;
    const bool seekable = props.seekable;
    const bool seek_armed = props.seek_armed;
    // The record is asked for at the time of the event: the store may have changed since.
    auto has_record = [items = props.items, at = props.index] {
        return items && at && items->at(*at).exists();
    };
    auto onclick = reactive::use_event_handler([on_click = props.on_click, report](Event& e) { on_click(report, e); });
    auto onmouseenter = reactive::use_event_handler(
        [on_enter = props.on_enter, report, state = props.row_drag_state](Event& e) { on_enter(e, report, state); });
    // Touch and pen pointers do not count as hovering.
    auto onpointerenter = reactive::use_event_handler([hovered](Event& e) {
        const auto* p = e.data<reactive::PointerData>();
        if (p != nullptr && p->pointer_type == "mouse") hovered.set_if_different(true);
    });
    // Stopping the event keeps the contextmenu handlers of enclosing elements from running for the
    // same click, and preventing the default keeps the browser's own menu from opening over the
    // row's.
    auto oncontextmenu = reactive::use_event_handler([menu_point](Event& e) {
        e.stop_propagation();
        e.prevent_default();
        if (const auto* m = e.data<reactive::MouseData>()) menu_point.write(std::pair{m->client_x, m->client_y});
    });
    auto onmousedown = reactive::use_event_handler(
        [on_seek_start = props.on_seek_start, report, seekable, seek_armed, has_record](Event& e) {
            const auto* m = e.data<reactive::MouseData>();
            // Only the mouse starts a seek here, reported without a pointer id. Other pointers
            // start theirs in onpointerdown, which in turn ignores the mouse, so one press gives
            // one seek.
            if (m == nullptr || m->trigger_button() != reactive::MouseButton::primary) return;
            if (seekable && seek_armed && has_record()) on_seek_start(report, m->page_x, std::nullopt);
        });
    auto onpointerdown = reactive::use_event_handler(
        [on_seek_start = props.on_seek_start, on_touch_press = props.on_touch_press, report, seekable, seek_armed,
         touch = props.touch_press_enabled, has_record](Event& e) {
            const auto* p = e.data<reactive::PointerData>();
            if (p == nullptr || p->pointer_type == "mouse" || !has_record()) return;
            if (seekable && seek_armed) {
                // Cancelling pointerdown suppresses the compatibility mouse events the browser
                // would send after a touch. Without it, the mousedown handler above could start a
                // second seek for the same press, this time without the pointer id.
                e.prevent_default();
                on_seek_start(report, p->page_x, p->pointer_id);
            } else if (touch) {
                e.prevent_default();
                on_touch_press(report);
            }
        });
    auto onpointermove = reactive::use_event_handler(
        [hovered, hover_fraction, seekable, has_record, left = props.wave_left, width = props.wave_width](Event& e) {
            const auto* p = e.data<reactive::PointerData>();
            if (p == nullptr || p->pointer_type != "mouse") return;
            // Set on moves as well as on entry, so the flag also becomes true for a row that saw
            // no pointerenter. set_if_different keeps the many moves that follow from notifying
            // anyone.
            hovered.set_if_different(true);
            if (seekable && has_record()) {
                // When no fraction comes back for this position, the last one stays. The value is
                // kept up to date even while seeking is not armed, but the render reads it only
                // when `seek_armed` is set, so an unarmed row does not re-render with each move.
                if (auto fraction = hover_fraction_at(p->page_x, left, width)) hover_fraction.set_if_different(fraction);
            } else {
                hover_fraction.set_if_different(std::nullopt);
            }
        });
    // The fraction is cleared together with the flag; otherwise the time bar of a seek-ready row
    // would stay at the last mouse position after the mouse has gone.
    auto onmouseleave = reactive::use_event_handler([hovered, hover_fraction](Event&) {
        hovered.set_if_different(false);
        hover_fraction.set_if_different(std::nullopt);
    });
    auto onbadgemenu = reactive::use_event_handler([group_menu_point, kind = props.list_kind, has_record](Event& e) {
        // Outside the main list the event is left untouched and bubbles to the row, which records
        // the point for its own menu. In the main list it is consumed here even without a record,
        // so a right click on the header's badge opens neither menu.
        if (kind != ListKind::Main) return;
        e.stop_propagation();
        e.prevent_default();
        const auto* m = e.data<reactive::MouseData>();
        if (m != nullptr && has_record()) group_menu_point.write(std::pair{m->client_x, m->client_y});
    });
    auto onplay = reactive::use_event_handler([f = props.on_play_toggle, report](Event& e) {
        row_detail::stop_at_button(e);
        f(report);
    });
    auto onedit = reactive::use_event_handler([f = props.on_edit, report](Event& e) {
        row_detail::stop_at_button(e);
        f(report);
    });
    auto onremove = reactive::use_event_handler([f = props.on_remove, report](Event& e) {
        row_detail::stop_at_button(e);
        f(report);
    });
    // The handle's click goes on to the row; only its press starts a drag.
    auto onhandleclick = reactive::use_event_handler([](Event&) {});
    // The press is not stopped here. The list's handler gets the event itself, and unless it stops
    // it there, the press goes on to the row's own onmousedown.
    auto onhandlepress =
        reactive::use_event_handler([f = props.on_handle_press, report](Event& e) { f(report, e); });
    auto oncopy = reactive::use_event_handler([f = props.on_copy, report](Event&) { f(report); });
    auto onpaste = reactive::use_event_handler([f = props.on_paste, report](Event&) { f(report); });
    auto onpreview = reactive::use_event_handler([f = props.on_preview, report](Event&) { f(report); });
    // Builds a handler for one flag and one value. The selection is peeked when the entry is
    // clicked, not captured as it was at render time, so the action applies to the selection of
    // that moment.
    auto set_flag = [items = props.items, selection = props.selection, at = props.index](auto set, bool value) {
        return [items, selection, at, set, value](Event&) {
            if (!at) return;
            apply_to_targets<Traits>(items, selection.peek(), *at, set, value);
        };
    };
    // For records that are not cues the setters do nothing, but they and their four handlers exist
    // for every type, so the sequence of hooks does not depend on the record type.
    auto set_finished = [](Record& r, bool v) {
        if constexpr (is_cue) Traits::set_finished(r, v);
    };
    auto set_pinned = [](Record& r, bool v) {
        if constexpr (is_cue) Traits::set_pinned(r, v);
    };
    auto onfinished = reactive::use_event_handler(set_flag(set_finished, true));
    auto onunfinished = reactive::use_event_handler(set_flag(set_finished, false));
    auto onpin = reactive::use_event_handler(set_flag(set_pinned, true));
    auto onunpin = reactive::use_event_handler(set_flag(set_pinned, false));

    // What this render shows.
    const Record* record = props.items && props.index ? record_in_place(props.items->at(*props.index)) : nullptr;
    // Header means no index, not no record. A row whose index no longer names a record has a null
    // `record` and is no header: it renders its slots with empty texts and gets no column titles.
    const bool header = !props.index;
    const RowStatus row = status.read();
    const RowPlaybackView& view = row.view;
    const bool active = view.active;
    // A seek counts as playing for the waveform's played copy. The play button looks at `active`
    // alone, so a stopped row that is being seeked still shows the play icon.
    const bool playing = active || props.seeking;
    // The seek position is one signal shared by the whole list. Reading it only while this row is
    // seeking keeps the other rows from re-rendering at every step of the drag.
    const double seek_fraction = props.seeking ? props.seek_fraction.read() : 0.0;
    // The pieces follow from the list kind alone, so the header and the record rows of one list
    // have the same slots and their columns correspond.
    const RowPieces pieces = row_pieces(props.list_kind);
    // Either source is enough: the playback reporting the cue as done, or the flag stored in the
    // record.
    bool finished = view.done;
    if constexpr (is_cue) {
        if (record) finished = finished || Traits::finished(*record);
    }

    // Hovering matters only to a seek-ready row; other rows do not re-render as the mouse passes.
    const bool hover_shows = seek_armed && seekable && hovered.read();
    const bool show = wave_shown(active, props.seeking, props.list_kind, seek_armed, seekable, hover_shows);
    // The latch is peeked, so the render does not subscribe to a signal it writes itself. It is
    // written at most once in the row's life and never reset; the write is what makes the peaks
    // memo ask for the overview.
    if (show && !wave_latch.peek()) wave_latch.write(true);
    const WavePoints wave = shape.read();

    std::string id;
    // The ghost shows the same record as the row being dragged, and ids have to be unique in a
    // page, hence its prefix. For the same reason the ghost gets no overlay further down, as that
    // id is built from the report index.
    if (record) id = props.ghost ? fmt::format("cue-row-ghost-{}", Traits::id(*record)) : std::string(Traits::id(*record));
    const RowFillData fill = row_fill_data(view, props.seeking);
    // Set before row_style reads it below, so the first active render already counts, and never
    // cleared, so renders after the stop still know of it.
    if (active || props.seeking) *has_played = true;

    // The row's own menu comes with has_menu, the group badge's with a main list's row of a cue.
    const bool has_group_menu = is_cue && pieces.number && props.list_kind == ListKind::Main && record != nullptr;
    // The order of the test matters: a row without a menu never reads menu_point and so does not
    // re-render when a right click writes it.
    const bool row_menu_open = props.has_menu && menu_point.read().has_value();
    const bool group_menu_open = has_group_menu && group_menu_point.read().has_value();

    // From here on each step adds either its piece or a placeholder, in both branches, so the row
    // has 17 children in every state. A piece that appears or goes therefore does not shift the
    // ones after it; a new piece needs its placeholder too.
    auto row_el = el("div");
    row_el
        .cls(row_class({.drag_state = props.row_drag_state,
                        .has_record = record != nullptr,
                        .list_kind = props.list_kind,
                        .selected = props.selected,
                        .multi_selected = props.multi_selected,
                        .ghost = props.ghost,
                        .finished = finished,
                        .active = active,
                        .seeking = props.seeking,
                        .seek_armed = seek_armed,
                        .seekable = seekable,
                        .menu_open = row_menu_open || group_menu_open}))
        .attr("id", std::move(id))
        .attr("data-started-at", fill.started_at)
        .attr("data-duration", fill.duration)
        .attr("style", row_style(props.style, active, props.seeking, seek_fraction, *has_played))
        .on("click", onclick)
        .on("mouseenter", onmouseenter)
        .on("pointerenter", onpointerenter)
        .on("contextmenu", oncontextmenu)
        .on("mousedown", onmousedown)
        .on("pointerdown", onpointerdown)
        .on("pointermove", onpointermove)
        .on("mouseleave", onmouseleave);

    // 1. The waveform, and its played copy clipped to the fill while playing.
    row_el.child(row_detail::wave_svg(show ? "row-wave show" : "row-wave ", std::nullopt, wave));
    // With a width of 0, the default of the props, the clip is left out, since the played copy is
    // given that width in pixels.
    if (playing && props.wave_width > 0)
        row_el.child(el("div").cls("row-wave-clip").child(row_detail::wave_svg(
            "row-wave played show", fmt::format("width: {}px;", utility::shortest(props.wave_width)), wave)));
    else
        row_el.child(reactive::placeholder());

    // 2. The seek time bar.
    const std::optional<double> at =
        seek_position(props.seeking, seek_fraction, seek_armed, seek_armed ? hover_fraction.read() : std::nullopt);
    // A length of zero leaves no time to show for a fraction, so the bar is left out even when
    // there is a position.
    if (seekable && !view.length.is_zero() && at) {
        const core::Duration t = position_at(view.length, *at);
        auto span = el("span");
        span.child(el("div").text(core::format_hms_tenths(t)));
        if constexpr (is_cue) {
            // Peeked because the status memo already follows the playback; the labels need only
            // the handle itself. Without one the bar shows just the time.
            if (record && playback.peek())
                for (std::string& label : Traits::timecode_labels(*record, t, *playback.peek()))
                    span.child(el("div").text(std::move(label)));
        }
        row_el.child(el("div").cls("seek-time-bar").attr("style", seek_bar_style(*at)).child(std::move(span)));
    } else {
        row_el.child(reactive::placeholder());
    }

    // 3. The row menu.
    if (props.has_menu) {
        reactive::Element entries;
        // Entries are built only while the menu is open. Closed rows thereby skip the work, and
        // they do not subscribe to the selection, which would otherwise re-render all of them at
        // each change.
        if (menu_point.read()) {
            std::vector<reactive::VNode> items_nodes;
            items_nodes.push_back(row_detail::menu_item("Copy", oncopy));
            items_nodes.push_back(row_detail::menu_item("Paste", onpaste));
            if (props.list_kind == ListKind::Main && record && props.items) {
                std::vector<TargetFlags> flags;
                // The same targets that apply_to_targets will write, with missing records skipped
                // in the same way, so the entries offered are worked out from the records the
                // action would change.
                for (std::size_t target : selection_for_click(props.selection.read(), *props.index)) {
                    const Record* r = record_in_place(props.items->at(target));
                    if (!r) continue;
                    if constexpr (is_cue) flags.push_back({Traits::finished(*r), Traits::pinned(*r)});
                    else flags.push_back({});
                }
                const FlagEntries shown = flag_entries(flags);
                if (shown.mark_finished) items_nodes.push_back(row_detail::menu_item("Mark as finished", onfinished));
                if (shown.mark_unfinished)
                    items_nodes.push_back(row_detail::menu_item("Mark as unfinished", onunfinished));
                if (shown.pin) items_nodes.push_back(row_detail::menu_item("Pin", onpin));
                if (shown.unpin) items_nodes.push_back(row_detail::menu_item("Unpin", onunpin));
            }
            if constexpr (is_track) {
                // The label comes from the status memo, which tracks previews only when this
                // callback is present, so the entry and its state depend on the same condition.
                if (props.on_preview)
                    items_nodes.push_back(
                        row_detail::menu_item(row.previewing ? "Stop preview" : "Preview track", onpreview));
            }
            entries = row_detail::menu_entries(std::move(items_nodes));
        }
        row_el.child(reactive::component(context_menu, ContextMenuProps{entries, menu_point}));
    } else {
        row_el.child(reactive::placeholder());
    }

    // 4. The icon slot.
    if constexpr (is_track) {
        const Asset* icon = record ? Traits::kind_icon(*record) : nullptr;
        if (icon != nullptr)
            row_el.child(el("div").static_attr("class", "icon")
                             .child(el("img").attr("draggable", "false").attr("src", served_path(*icon))));
        else
            row_el.child(reactive::placeholder());
    } else {
        row_el.child(reactive::placeholder());
    }

    // 5. Play or stop.
    if (pieces.play_button)
        row_el.child(row_detail::flat_button(active ? "icons/square.svg" : "icons/play.svg",
                                             std::string(fires_cues_class), onplay));
    else
        row_el.child(reactive::placeholder());

    // 6. and 7. The number label and the group badge with its menu.
    if (pieces.number) {
        std::string number;
        if (header) number = "#";
        if constexpr (is_cue) {
            if (record) number = number_text(Traits::number(*record));
        }
        // The header shows "#" for every record type, but among record rows only cues have a
        // number. A cue row whose record is gone keeps an empty label, not a placeholder.
        if (header || is_cue)
            row_el.child(el("div").cls("label number").text(std::move(number)));
        else
            row_el.child(reactive::placeholder());

        std::string_view group;
        if constexpr (is_cue) {
            if (record) group = Traits::group(*record);
        }
        auto badge = el("div");
        badge.cls(group_badge_class(props.groups, group, header)).on("contextmenu", onbadgemenu);
        if (has_group_menu) {
            reactive::Element entries;
            if (group_menu_point.read()) {
                std::vector<reactive::VNode> groups;
                // The group handlers are made anew in each render instead of through a hook, as
                // their number follows `props.groups` and they exist only while the menu is open.
                // Each holds its own copy of the group id; "None" sends an empty string.
                groups.push_back(row_detail::menu_item(
                    "None", reactive::EventHandler([f = props.on_set_group, report](Event&) { f(report, {}); })));
                for (const GroupEntry& g : props.groups)
                    groups.push_back(row_detail::menu_item(
                        g.name,
                        reactive::EventHandler([f = props.on_set_group, report, id = g.id](Event&) { f(report, id); })));
                entries = row_detail::menu_entries(std::move(groups));
            }
            badge.child(reactive::component(context_menu, ContextMenuProps{entries, group_menu_point}));
        }
        row_el.child(std::move(badge));
    } else {
        row_el.child(reactive::placeholder());
        row_el.child(reactive::placeholder());
    }

    // 8. The name.
    {
        const std::string name = record ? utility::shown_name(Traits::name(*record)) : std::string();
        auto label = el("div");
        label.cls(name_class(props.list_kind, props.selected, record != nullptr));
        // The marquee's pace follows the name's length; only a marquee (the selected row's name)
        // carries it, as an inline custom property costs the page memory (see row_style). It is
        // the name's own, not its cell's: each time WebKit restyles an element whose inline
        // custom property changed, it keeps memory for every element below it that it never
        // gives back (the cell's, at each move of the selection, grew the page by 2 to 3 KB).
        const bool marquee = name_is_marquee(props.list_kind, props.selected, record != nullptr);
        // Three cases share the label element: the header gets the title, a record gets its name,
        // and the strip or a row without a record keeps an empty label. For a marquee whose
        // char_count is 12 the style is "--chars: 12"; other names get an empty style.
        if (header)
            label.text("Name");
        else if (record && props.list_kind != ListKind::Strip)
            label.child(el("span").cls("marquee-text")
                            .attr("style", marquee ? fmt::format("--chars: {}", char_count(name)) : std::string())
                            .text(name));
        row_el.child(std::move(label));
    }

    // 9. The overlay the play operation flashes.
    if (record && !props.ghost)
        row_el.child(el("div").cls("cue-row-overlay").attr("id", fmt::format("cue-row-overlay-{}", report)));
    else
        row_el.child(reactive::placeholder());

    // 10. The status icons.
    if (pieces.status_icons && !row.indicators.empty()) {
        auto strip = el("div");
        strip.cls("error-icons-row");
        for (const RowIndicator& indicator : row.indicators) strip.child(reactive::component(error_icon, indicator));
        row_el.child(el("div").cls("error-icons").child(std::move(strip)));
    } else {
        row_el.child(reactive::placeholder());
    }

    // 11. and 12. The times.
    if (pieces.time_labels) {
        TimeLabels times = time_labels(header, view, props.seeking, seek_fraction);
        row_el.child(el("div").cls("label timestamp elapsed").text(std::move(times.elapsed)));
        row_el.child(el("div").cls("label timestamp remaining").text(std::move(times.remaining)));
    } else {
        row_el.child(reactive::placeholder());
        row_el.child(reactive::placeholder());
    }
    if (pieces.length_label) {
        std::string length = view.length_text;
        // A track list's header leaves the title blank but keeps the label element, so the column
        // is still there above the rows' lengths.
        if (header) length = is_track ? "" : "Length";
        row_el.child(el("div").cls("label timestamp length").text(std::move(length)));
    } else {
        row_el.child(reactive::placeholder());
    }

    // 13. to 15. Handle, settings, remove.
    if (pieces.drag_handle)
        row_el.child(row_detail::flat_button("icons/align-justify.svg", "touch-drag no-hold-menu", onhandleclick,
                                             onhandlepress));
    else
        row_el.child(reactive::placeholder());
    if (pieces.settings)
        row_el.child(row_detail::flat_button("icons/settings.svg", "", onedit));
    else
        row_el.child(reactive::placeholder());
    if (pieces.remove)
        row_el.child(row_detail::flat_button("icons/x.svg", "", onremove));
    else
        row_el.child(reactive::placeholder());

    return reactive::Element(row_el.build());
}

}  // namespace shared_ui::components
