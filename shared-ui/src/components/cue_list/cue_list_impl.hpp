#pragma once
// The body of `cue_list<Traits>` (included at the end of cue_list.hpp). Its state and steps are
// in list_view.hpp; here they meet the records: the memos of ids, hidden flags and shown records,
// the rows of the render window, the ghost, the header and the row handlers.
#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "components/context_menu/context_menu.hpp"
#include "components/cue_list/list_view.hpp"
#include "events/key_events.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/hooks.hpp"

namespace shared_ui::components {

namespace list_detail {

// Keys of the scroll element's children: every child is keyed, so the rows reorder by key. The
// fixed children's keys have no ':' in second place, so no record id can make a row key that
// meets one of them.
inline std::string row_key(std::string_view key) { return fmt::format("r:{}", key); }
inline std::string separator_key(std::string_view key) { return fmt::format("s:{}", key); }

inline reactive::VNode keyed(reactive::VNode node, std::string key) {
    node.key = std::move(key);
    return node;
}

// Which records a memo over a list must read again.
template <class Records>
struct ScanMark {
    std::optional<reactive::Lens<Records>> lens;
    std::uint64_t mark = 0;

    // The entries of `now` written since the previous call, or none when every record must be
    // read (the first call, another list, or a write to the list as a whole); takes a new mark.
    std::optional<std::vector<std::size_t>> written_since(const reactive::Lens<Records>& now) {
        std::optional<std::vector<std::size_t>> written;
        if (lens && *lens == now) written = now.entries_written_since(mark);
        lens = now;
        mark = now.write_mark();
        return written;
    }
};

// The ids by record index. The memo's value compares by identity: a new list is made only when
// an id changed, so a write that keeps every id compares no texts.
using IdList = std::shared_ptr<const std::vector<std::string>>;

template <class Record>
struct IdCache {
    ScanMark<std::vector<Record>> scan;
    IdList ids;
};

// The hidden flags with the props they were computed from.
template <class Record>
struct HiddenCache {
    ScanMark<std::vector<Record>> scan;
    bool valid = false;
    std::string filter;
    std::optional<std::size_t> only;
    std::vector<std::uint8_t> hidden;
    std::vector<std::uint8_t> flags;
};

}  // namespace list_detail

template <RowTraits Traits>
reactive::Element cue_list(const CueListProps<Traits>& props) {
    using Record = typename Traits::Record;
    using Items = reactive::Lens<std::vector<Record>>;
    using RowProps = CueRowProps<Traits>;

    const ListSignals list = reactive::use_hook([] { return ListSignals{}; });
    // The props the memos depend on, as tracked values: a render with other values reruns them.
    reactive::ReadSignal<Items> items = reactive::use_reactive(props.items);
    reactive::ReadSignal<std::optional<std::size_t>> only_index = reactive::use_reactive(props.only_index);
    reactive::ReadSignal<std::string> filter_text = reactive::use_reactive(props.filter_text);
    reactive::ReadSignal<std::vector<std::uint8_t>> hidden = reactive::use_reactive(props.hidden);
    reactive::ReadSignal<std::vector<std::size_t>> selection = reactive::use_reactive(props.selection);

    // A write to one record wakes every reader of the list; the id and hidden-flag memos then
    // read again only the records written since their last run, and all of them after anything
    // else (another list, an insert, a removal, a move, other props).
    const auto id_cache = reactive::use_hook([] { return std::make_shared<list_detail::IdCache<Record>>(); });
    reactive::Memo<list_detail::IdList> ids = reactive::use_memo([items, id_cache] {
        list_detail::IdCache<Record>& cache = *id_cache;
        Items lens = items.read();
        std::optional<std::vector<std::size_t>> written = cache.scan.written_since(lens);
        if (!lens.exists()) {
            cache.ids = std::make_shared<const std::vector<std::string>>();
            return cache.ids;
        }
        lens.with([&](const std::vector<Record>& records) {
            if (written && cache.ids && cache.ids->size() == records.size()) {
                std::shared_ptr<std::vector<std::string>> next;
                for (std::size_t index : *written) {
                    if (index >= records.size()) continue;
                    const std::string_view id = Traits::id(records[index]);
                    if (id == (*cache.ids)[index]) continue;
                    if (!next) next = std::make_shared<std::vector<std::string>>(*cache.ids);
                    (*next)[index] = std::string(id);
                }
                if (next) cache.ids = std::move(next);
                return;
            }
            auto next = std::make_shared<std::vector<std::string>>();
            next->reserve(records.size());
            for (const Record& record : records) next->emplace_back(Traits::id(record));
            if (!cache.ids || *cache.ids != *next) cache.ids = std::move(next);
        });
        return cache.ids;
    });
    const auto flag_cache = reactive::use_hook([] { return std::make_shared<list_detail::HiddenCache<Record>>(); });
    reactive::Memo<std::vector<std::uint8_t>> hidden_flags_memo =
        reactive::use_memo([items, only_index, filter_text, hidden, flag_cache] {
            list_detail::HiddenCache<Record>& cache = *flag_cache;
            Items lens = items.read();
            std::optional<std::size_t> only = only_index.read();
            std::string filter = filter_text.read();
            return hidden.with([&](const std::vector<std::uint8_t>& flags) {
                std::optional<std::vector<std::size_t>> written = cache.scan.written_since(lens);
                if (!lens.exists()) {
                    cache.valid = false;
                    return std::vector<std::uint8_t>{};
                }
                lens.with([&](const std::vector<Record>& records) {
                    const ShownFilter shown_filter{filter, only, flags};
                    const bool same_props = cache.valid && cache.filter == filter && cache.only == only &&
                                            cache.hidden == flags && cache.flags.size() == records.size();
                    if (written && same_props) {
                        for (std::size_t index : *written)
                            if (index < records.size())
                                cache.flags[index] =
                                    record_hidden(shown_filter, index, Traits::filter_key(records[index])) ? 1 : 0;
                        return;
                    }
                    cache.flags = hidden_flags(records, shown_filter,
                                               [](const Record& r) { return Traits::filter_key(r); });
                    cache.filter = filter;
                    cache.only = only;
                    cache.hidden = flags;
                    cache.valid = true;
                });
                return cache.flags;
            });
        });
    reactive::Memo<std::vector<std::size_t>> shown = reactive::use_memo([hidden_flags_memo] {
        return hidden_flags_memo.with(
            [](const std::vector<std::uint8_t>& flags) { return nul_separator_positions(flags); });
    });
    reactive::Memo<bool> file_drag_active = reactive::use_memo([list] { return list.drag_depth.read() > 0; });

    // The rows' handlers keep one identity for the list's life (so equal rows skip their render)
    // and follow the newest props.
    auto on_row_click = props.on_row_click;
    auto release = reactive::use_callback<std::size_t, reactive::Event&>(
        [list, on_row_click](std::size_t index, reactive::Event& event) {
            if (auto click = row_released(list, index, event)) on_row_click(click->record_index, click->additive);
        });
    auto press = reactive::use_callback<std::size_t, reactive::Event&>(
        [list](std::size_t index, reactive::Event& event) { row_pressed(list, index, event); });
    auto enter = reactive::use_callback<reactive::Event&, std::size_t, std::uint8_t>(
        [list](reactive::Event& event, std::size_t index, std::uint8_t side) { row_entered(list, event, index, side); });
    auto activate = reactive::use_callback<std::size_t>([on_row_click](std::size_t index) { on_row_click(index, true); });
    auto seek = reactive::use_callback<std::size_t, double, std::optional<std::int64_t>>(
        [list](std::size_t index, double page_x, std::optional<std::int64_t> pointer) {
            row_seek_started(list, index, page_x, pointer);
        });
    auto on_paste = props.on_paste;
    reactive::EventHandler paste = reactive::use_event_handler([on_paste](reactive::Event&) { on_paste(std::nullopt); });
    const reactive::Element& menu_entries = reactive::use_hook([&] {
        return reactive::Element(reactive::component(context_menu_item, ContextMenuItemProps{"Paste", paste}));
    });

    // The bridge keeps the handler of the first render; it calls through this one, which follows
    // the newest props.
    auto window_message = reactive::use_callback<const events::WindowEvent&>(
        [list, shown, on_reorder = props.on_reorder, on_seek = props.on_seek](const events::WindowEvent& message) {
            WindowEventStep step = list_window_message(list, message, shown.peek());
            if (step.reorder) on_reorder(step.reorder->source, step.reorder->target);
            if (step.seek) on_seek(step.seek->record_index, step.seek->fraction);
        });
    events::use_key_events([window_message](const events::WindowEvent& message) { window_message(message); });

    // ---- render ----
    const ListKind kind = props.list_kind;
    const auto kind_byte = static_cast<std::uint8_t>(kind);
    const std::vector<std::size_t>& rows = shown.with([](const std::vector<std::size_t>& s) -> const auto& { return s; });
    const list_detail::IdList id_list = ids.read();
    const std::vector<std::string>& row_ids = *id_list;
    const std::size_t count = rows.size();
    const double row_height = list.row_height.read();
    // The shown records are in record order, so the selected one's position is a search away.
    std::optional<std::size_t> selected_position;
    if (props.selected) {
        const auto at = std::lower_bound(rows.begin(), rows.end(), *props.selected);
        if (at != rows.end() && *at == *props.selected) selected_position = static_cast<std::size_t>(at - rows.begin());
    }
    const RenderedWindows windows =
        rendered_windows(list.window_start.read(), count, list.viewport_height.read(), row_height, selected_position);
    const RowWindow last_window = windows.second.value_or(windows.first);
    const bool pressed = list.pressed.read();
    const std::size_t drag_source = list.drag_source.read();
    const std::size_t drag_target = list.drag_target.read();
    const bool command_held = list.command_held.read();
    // On a touch screen Shift is a hold key kept down by one finger while another taps a row, and
    // the browser sends no click for that second finger: while Shift is held the remote's rows
    // take a touch as it goes down. (Read only there, so the desk's lists ignore Shift.)
    const bool touch_range = kind == ListKind::Remote && list.shift_held.read();
    const std::optional<std::size_t> seek_row = list.seek_row.read();
    const double list_left = list.list_left.read();
    const double content_width = list.content_width.read();
    const bool dragging_files = file_drag_active.read();

    std::vector<std::size_t> selected_set = props.selection;
    std::sort(selected_set.begin(), selected_set.end());

    std::vector<RenderedId> rendered;
    const auto render_rows = [&](RowWindow window) {
        for (std::size_t at = window.start; at < window.end; ++at) {
            // The memos read the same records, so every shown index names an id.
            const std::size_t record = rows[at];
            rendered.push_back(RenderedId{
                record < row_ids.size() ? std::string_view(row_ids[record]) : std::string_view(), record});
        }
    };
    rendered.reserve(windows.first.end - windows.first.start + (windows.second ? windows.second->end - windows.second->start : 0));
    render_rows(windows.first);
    if (windows.second) render_rows(*windows.second);
    // Rows of the first window, the rest of the second.
    const std::size_t first_rows = windows.first.end - windows.first.start;
    const std::vector<std::string> keys = row_keys(rendered);

    auto scroll = reactive::el("div").cls(list_scroll_class(kind, pressed, dragging_files));
    scroll.attr_opt("id", list_scroll_id(kind));
    // The rows (and their separators) a scroll takes out of the window stay made, out of the
    // page, up to a window of them, for the scroll back: a list moved up and down (the selection
    // flooded with Next and Previous) then makes no page nodes. Made afresh and collected, the
    // rows of each far scroll left WebKit's allocator with partly used pages, 40-60 MB in a
    // minute's flood. Keeping 500 left the sanitized desk's page two seconds behind a flood
    // (against half a second) and grew it as much as keeping none.
    scroll.keep_removed(static_cast<std::uint32_t>(2 * rendered.size()));
    scroll.on("dragstart", [](reactive::Event& event) { event.prevent_default(); })
        .on("dragenter", [list, kind](reactive::Event& event) { list_drag_enter(list, kind, event); })
        .on("dragover",
            [list, kind, shown](reactive::Event& event) { list_drag_over(list, kind, shown.peek().size(), event); })
        .on("dragleave", [list, kind](reactive::Event&) { list_drag_leave(list, kind); })
        .on("drop",
            [list, kind, shown, on_file_drop = props.on_file_drop](reactive::Event& event) {
                if (auto drop = list_drop(list, kind, shown.peek(), event))
                    on_file_drop(std::move(drop->paths), drop->record_index);
            })
        .on("contextmenu", [list](reactive::Event& event) { list_context_menu(list, event); })
        .on("scroll", [list](reactive::Event& event) { list_scrolled(list, event); })
        .on("mounted", [list](reactive::Event& event) { list_mounted(list, event); })
        .on("resize", [list](reactive::Event&) { measure_list(list); });

    scroll.child(list_detail::keyed(reactive::el("div")
                                        .static_attr("class", "cue-list-probe")
                                        .on("resize", [list, shown, selected = props.selected](reactive::Event& event) {
                                            probe_resized(list, shown.peek(), selected, event);
                                        })
                                        .build(),
                                    "probe"));

    reactive::VNode ghost = reactive::placeholder();
    if (has_ghost_row(kind_byte, pressed, drag_source, row_ids.size())) {
        RowProps ghost_props;
        ghost_props.index = drag_source;
        ghost_props.style = fmt::format("--end-index: {};", ghost_slot(rows, drag_source, drag_target));
        ghost_props.groups = props.groups;
        ghost_props.items = props.items;
        ghost_props.selection = selection;
        ghost_props.seek_fraction = list.seek_fraction.read_only();
        ghost_props.report_index = drag_source;
        ghost_props.ghost = true;
        ghost_props.list_kind = kind;
        ghost = reactive::component(cue_row<Traits>, std::move(ghost_props));
    }
    scroll.child(list_detail::keyed(std::move(ghost), "ghost"));

    reactive::VNode menu = reactive::placeholder();
    if (props.has_menu) menu = reactive::component(context_menu, ContextMenuProps{menu_entries, list.menu_point});
    scroll.child(list_detail::keyed(std::move(menu), "menu"));

    reactive::VNode marker = reactive::placeholder();
    if (dragging_files)
        marker = reactive::el("div")
                     .static_attr("class", "cue-list-drop-marker")
                     .attr("style", fmt::format("--slot: {};", list.drop_slot.read()))
                     .build();
    scroll.child(list_detail::keyed(std::move(marker), "marker"));

    scroll.child(list_detail::keyed(
        reactive::el("div").static_attr("class", "cue-list-spacer").attr("style", rows_style(windows.first.start)).build(),
        "top"));
    for (std::size_t i = 0; i < rendered.size(); ++i) {
        const std::size_t record = rendered[i].record_index;
        RowProps row;
        row.index = record;
        row.groups = props.groups;
        row.items = props.items;
        row.selection = selection;
        row.on_click = release;
        row.on_remove = props.on_remove;
        row.on_edit = props.on_edit;
        row.on_play_toggle = props.on_play_toggle;
        row.on_handle_press = press;
        row.on_enter = enter;
        row.on_touch_press = activate;
        row.seek_fraction = list.seek_fraction.read_only();
        row.on_seek_start = seek;
        row.on_copy = props.on_copy;
        row.on_paste = props.on_paste;
        row.on_set_group = props.on_set_group;
        row.report_index = record;
        row.on_preview = props.on_preview;
        row.wave_left = list_left;
        row.wave_width = content_width;
        // While a row is pressed the selection is not drawn: the rows show the drag instead.
        row.selected = !pressed && props.selected == record;
        row.multi_selected = !pressed && std::binary_search(selected_set.begin(), selected_set.end(), record);
        row.seekable = props.seekable;
        row.seek_armed = command_held;
        row.touch_press_enabled = touch_range;
        row.seeking = seek_row == record;
        row.has_menu = props.has_menu;
        row.row_drag_state = row_drag_state(pressed, drag_source, drag_target, record);
        row.list_kind = kind;
        scroll.child(reactive::component(cue_row<Traits>, std::move(row), list_detail::row_key(keys[i])));
        if (i + 1 < rendered.size())
            scroll.child(reactive::el("div")
                             .static_attr("class", "cue-row-separator")
                             .key(list_detail::separator_key(keys[i]))
                             .build());
        if (windows.second && i + 1 == first_rows)
            scroll.child(list_detail::keyed(reactive::el("div")
                                                .static_attr("class", "cue-list-spacer")
                                                .attr("style", rows_style(windows.second->start - windows.first.end))
                                                .build(),
                                            "between"));
    }
    scroll.child(list_detail::keyed(reactive::el("div")
                                        .static_attr("class", "cue-list-spacer bottom")
                                        .attr("style", rows_style(count - last_window.end))
                                        .build(),
                                    "bottom"));

    reactive::VNode header = reactive::placeholder();
    if (has_list_header(kind)) {
        RowProps header_row;
        header_row.selection = selection;
        header_row.seek_fraction = list.seek_fraction.read_only();
        header_row.list_kind = kind;
        header = reactive::el("div")
                     .static_attr("class", "cue-list-header")
                     .child(reactive::component(cue_row<Traits>, std::move(header_row)))
                     .build();
    }

    // The header and the container sit in the owner's layout as if they were its children.
    return reactive::el("div")
        .static_attr("style", "display: contents;")
        .child(std::move(header))
        .child(reactive::el("div").cls(list_container_class(kind)).child(std::move(scroll)))
        .build();
}

}  // namespace shared_ui::components
