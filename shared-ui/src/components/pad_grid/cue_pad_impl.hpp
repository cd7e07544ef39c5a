/*
 * Renders one pad from a row's record and turns mouse and pointer events into calls on the grid's
 * handlers. Memos over the row, its position and the playback handle feed the render: one gives
 * the playback state, another the wave samples, and a third the polygon drawn from them. The pad's
 * extent is measured on mounting and after layout changes, and the seek and hover handlers depend
 * on that stored extent. Parts that are not shown leave placeholders, so the pad's children keep
 * their places from one render to the next.
 */
#pragma once
// The pad component's definition (included at the end of cue_pad.hpp). Its texts come from
// pad_rules.hpp; what is here reads the record and wires the handlers.
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "assets/assets.hpp"
#include "components/button/button.hpp"
#include "components/cue_list/list_rules.hpp"
#include "components/cue_row/cue_row.hpp"
#include "components/cue_row/row_parts.hpp"
#include "components/overlay_press/overlay_press.hpp"
#include "components/pad_grid/pad_rules.hpp"
#include "core/duration_text.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "runtime/task.hpp"
#include "utility/number_text.hpp"
#include "utility/shown_text.hpp"

namespace shared_ui::components {
namespace pad_detail {

// The pad's horizontal extent as last measured. Both fields stay 0 until a query finds the element
// with a width above zero.
struct PadExtent {
    double left = 0;
    double width = 0;
};

// Asks the page where the pad is; a failed query or an element without width keeps the last
// extent, so a pad hidden for a moment does not forget where it was.
inline runtime::Task<void> measure_pad(std::shared_ptr<reactive::MountedElement> element,
                                       reactive::Signal<PadExtent> extent,
                                       reactive::Callback<std::size_t, double, double> on_seek_area,
                                       std::size_t position) {
    // The element is null until the mounted event has stored it; the mounted handler then starts a
    // measurement of its own.
    if (!element) co_return;
    auto rect = co_await element->client_rect();
    // Written as a negated comparison so that a NaN width is refused too; "width <= 0" would let
    // it through.
    if (!rect || !(rect->width > 0)) co_return;
    extent.write(PadExtent{rect->x, rect->width});
    on_seek_area(position, rect->x, rect->width);
}

}  // namespace pad_detail

// The hooks are all called outside any branch, so each render makes the same calls in the same
// order. The tree is built after them from the values they return.
template <PadTraits Traits>
reactive::Element cue_pad(const CuePadProps<Traits>& props) {
    using Record = typename Traits::Record;
    using reactive::el;
    using reactive::Event;
    using ChangeKey = std::tuple<std::string, std::uint32_t, bool>;

    // Set when a touch or pen press begins a seek, and used up by the click that follows. It is a
    // shared cell and not a signal, so changing it renders nothing.
    auto suppress_click = reactive::use_hook([] { return std::make_shared<bool>(false); });
    // The outer pointer is shared by the mounted handler, which fills it, and the measuring
    // effect, which looks through it when it runs and so finds the newest element.
    auto pad_element = reactive::use_hook([] { return std::make_shared<std::shared_ptr<reactive::MountedElement>>(); });
    // Read only by handlers and the played copy's width, which renders with it.
    auto extent = reactive::use_signal(pad_detail::PadExtent{});
    auto hovered = reactive::use_signal(false);
    auto hover_fraction = reactive::use_signal(std::optional<double>{});
    // Once a pad has shown its waveform it keeps it, so only pads that played, were seeked or
    // were hovered in seek mode ever compute an overview; it then follows the row's changes.
    auto wave_loaded = reactive::use_signal(false);
    auto change_key = reactive::use_signal(ChangeKey{props.grid_style, props.resize_tick, props.fill_with_leading});

    // The props the memos read, as tracked values.
    auto items = reactive::use_reactive(props.items);
    auto position = reactive::use_reactive(props.position);
    const RowPlaybackHandle* found = reactive::try_use_context<RowPlaybackHandle>();
    // With no playback in the context the handle is empty: both memos that use it then return
    // nothing, and the pad still renders, as idle.
    auto playback = reactive::use_reactive(found != nullptr ? *found : RowPlaybackHandle{});

    // An empty result means that there is no playback handle or no readable row. The render keeps
    // this apart from an idle row, whose times are still worked out.
    auto view = reactive::use_memo([items, position, playback]() -> std::optional<RowPlaybackView> {
        const auto lens = items.read();
        const std::size_t at = position.read();
        const RowPlaybackHandle handle = playback.read();
        if (!handle) return std::nullopt;
        const Record* record = record_in_place(lens.at(at));
        if (!record) return std::nullopt;
        return Traits::playback_view(*record, *handle);
    });
    auto overview = reactive::use_memo([items, position, playback, wave_loaded]() -> std::vector<float> {
        // Returning before the other reads leaves this memo depending on the flag alone, so a pad
        // that has not shown its wave does no work when the row or the playback changes.
        if (!wave_loaded.read()) return {};
        const auto lens = items.read();
        const std::size_t at = position.read();
        const RowPlaybackHandle handle = playback.read();
        if (!handle) return {};
        const Record* record = record_in_place(lens.at(at));
        if (!record) return {};
        return Traits::wave_overview(*record, *handle);
    });
    auto shape = reactive::use_memo(
        [overview] { return overview.with([](const std::vector<float>& p) { return wave_polygon_points(p); }); });

    // Measure again whenever the grid's layout may have moved the pad.
    change_key.set_if_different(ChangeKey{props.grid_style, props.resize_tick, props.fill_with_leading});
    reactive::use_effect([change_key, pad_element, extent, on_area = props.on_seek_area, at = props.position] {
        // The value is not used; the read subscribes the effect to the key, so that a changed key
        // runs it again.
        change_key.read();
        reactive::spawn(pad_detail::measure_pad(*pad_element, extent, on_area, at));
    });

    // Handlers: stable identities whose targets follow the newest props.
    const std::size_t at = props.position;
    const bool seek_ready = props.seek_ready;
    const bool fill = props.fill;
    auto onclick = reactive::use_event_handler(
        [suppress_click, view, seek_ready, fill, at, on_play = props.on_play, on_stop = props.on_stop](Event&) {
            // A pen press on a seek-ready pad sets the flag and starts the seek; the click made by
            // its release ends here, clears the flag and neither plays nor stops the row.
            if (*suppress_click) {
                *suppress_click = false;
                return;
            }
            // A mouse seek does not set the flag, so its click is dropped here while the grid is
            // still seek-ready.
            if (seek_ready) return;
            // Peeking takes the playback state at the moment of the click, without subscribing to
            // it.
            const std::optional<RowPlaybackView> v = view.peek();
            if (fill && v && v->active)
                on_stop(at);
            else
                on_play(at);
        });
    auto onmounted = reactive::use_event_handler(
        [pad_element, extent, on_area = props.on_seek_area, at](Event& e) {
            if (const auto* mounted = e.data<reactive::MountedData>()) *pad_element = mounted->element;
            reactive::spawn(pad_detail::measure_pad(*pad_element, extent, on_area, at));
        });
    // Begins seeks for the mouse only; touch and pen begin theirs on pointerdown, which in turn
    // ignores the mouse, so one press does not start two seeks.
    auto onmousedown =
        reactive::use_event_handler([extent, seek_ready, at, on_seek_start = props.on_seek_start](Event& e) {
            const auto* m = e.data<reactive::MouseData>();
            if (m == nullptr || m->trigger_button() != reactive::MouseButton::primary || !seek_ready) return;
            const pad_detail::PadExtent x = extent.peek();
            on_seek_start(at, x.left, x.width, m->page_x, mouse_pointer);
        });
    // Each new press first clears the flag. Otherwise a touch seek that ended without a click,
    // such as a drag released elsewhere, would swallow the next ordinary click.
    auto onpointerdown = reactive::use_event_handler(
        [suppress_click, extent, seek_ready, at, on_seek_start = props.on_seek_start](Event& e) {
            *suppress_click = false;
            const auto* p = e.data<reactive::PointerData>();
            if (p == nullptr || !seek_ready || p->pointer_type == "mouse") return;
            // Cancelling pointerdown keeps the browser from sending the compatibility mouse events
            // of a touch, whose mousedown would begin a second seek.
            e.prevent_default();
            *suppress_click = true;
            const pad_detail::PadExtent x = extent.peek();
            on_seek_start(at, x.left, x.width, p->page_x, p->pointer_id);
        });
    auto onpointerenter = reactive::use_event_handler([hovered](Event& e) {
        const auto* p = e.data<reactive::PointerData>();
        if (p != nullptr && p->pointer_type == "mouse") hovered.set_if_different(true);
    });
    auto onpointermove = reactive::use_event_handler([hovered, hover_fraction, extent](Event& e) {
        const auto* p = e.data<reactive::PointerData>();
        if (p == nullptr || p->pointer_type != "mouse") return;
        // A move counts as a hover too, so the flag does not depend on an enter event having
        // arrived.
        hovered.set_if_different(true);
        const pad_detail::PadExtent x = extent.peek();
        // When no fraction can be given for this point, the last one stays.
        if (auto fraction = hover_fraction_at(p->page_x, x.left, x.width)) hover_fraction.set_if_different(fraction);
    });
    auto onmouseleave = reactive::use_event_handler([hovered, hover_fraction](Event&) {
        hovered.set_if_different(false);
        hover_fraction.set_if_different(std::nullopt);
    });
    auto onstop = reactive::use_event_handler([at, on_stop = props.on_stop](Event& e) {
        // The pad's own click would fire the row again.
        e.stop_propagation();
        on_stop(at);
    });

    // What this render shows. A row that cannot be read shows as idle, with empty times.
    const Record* record = record_in_place(props.items.at(props.position));
    const std::optional<RowPlaybackView> shown_view = view.read();
    const RowPlaybackView v = shown_view.value_or(RowPlaybackView{});
    const bool active = v.active;
    // An idle row that is being seeked also takes the playing look.
    const bool playing = active || props.seeking;
    // During a seek the fill follows the seek fraction, so the page's animation must stand still.
    // An active row being seeked has playing true and animate false, and its data attributes come
    // from a default RowFillData.
    const bool animate = active && !props.seeking && !fill;
    const bool finished = !fill && ((record && Traits::finished(*record)) || v.done);
    // Hovering matters only to a seek-ready pad; others do not re-render as the mouse passes.
    const bool hover_counts = seek_ready && !fill;
    // The order of the tests matters: hovered.read() subscribes the render, and it is reached only
    // when the earlier tests have not settled the answer and hovering counts.
    const bool wanted = !fill && (active || props.seeking || (hover_counts && hovered.read()));
    // Peeking keeps the render from subscribing to the signal that it writes itself, and the test
    // limits the write to the first time the wave is wanted.
    if (wanted && !wave_loaded.peek()) wave_loaded.write(true);
    const double seek_fraction = props.seeking ? props.seek_fraction : 0.0;
    const RowFillData fill_data = animate ? row_fill_data(v, false) : RowFillData{};

    auto pad = el("div");
    pad.cls(pad_class(playing, finished, props.seeking, seek_ready))
        .attr("style", pad_style(props.seeking, seek_fraction, animate))
        .attr("data-started-at", fill_data.started_at)
        .attr("data-duration", fill_data.duration)
        .on("click", onclick)
        .on("mounted", onmounted)
        .on("mousedown", onmousedown)
        .on("pointerdown", onpointerdown)
        .on("pointermove", onpointermove)
        .on("pointerenter", onpointerenter)
        .on("mouseleave", onmouseleave);

    // 1. The waveform, and its played copy clipped to the fill while playing.
    const WavePoints wave = fill ? WavePoints{} : shape.read();
    if (wave.count > 0) {
        // A wave that is no longer wanted stays in the page and only loses the "show" class.
        pad.child(row_detail::wave_svg(wanted ? "row-wave show" : "row-wave ", std::nullopt, wave));
        // The played copy gets the measured pad width in pixels, "width: 240px;" for a pad 240
        // wide, so the narrower clip cuts it off instead of squeezing it.
        if (playing)
            pad.child(el("div").cls("row-wave-clip").child(row_detail::wave_svg(
                "row-wave played show", fmt::format("width: {}px;", utility::shortest(extent.read().width)), wave)));
        else
            pad.child(reactive::placeholder());
    } else {
        // Two placeholders stand for the wave and its played copy, which take two places in the
        // other branch.
        pad.child(reactive::placeholder());
        pad.child(reactive::placeholder());
    }

    // 2. The seek time bar.
    const std::optional<double> bar =
        seek_position(props.seeking, seek_fraction, seek_ready, seek_ready ? hover_fraction.read() : std::nullopt);
    // With a zero length a fraction stands for no time, so the bar is left out even during a seek.
    // The hover fraction is read only on a seek-ready pad, which spares the others a render at
    // each mouse move.
    if (!v.length.is_zero() && bar) {
        pad.child(el("div")
                      .cls("seek-time-bar")
                      .attr("style", seek_bar_style(*bar))
                      .child(el("span").text(core::format_hms_tenths(position_at(v.length, *bar)))));
    } else {
        pad.child(reactive::placeholder());
    }

    // 3. Number, badge, name and the stop button.
    auto title = el("div");
    title.cls("pad-title horizontal");
    if (!fill && record)
        title.child(el("div").cls("label number").text(number_text(Traits::number(*record))));
    else
        title.child(reactive::placeholder());
    if (!fill && props.groups)
        title.child(el("div").cls(pad_badge_class(*props.groups, record ? Traits::group(*record) : std::string_view())));
    else
        title.child(reactive::placeholder());
    title.child(el("div").cls("label fill pad-name").text(record ? utility::shown_name(Traits::name(*record))
                                                                : std::string()));
    // The strip's look has no stop button, as a click on the playing pad itself stops the row
    // there.
    if (active && !fill) {
        ButtonProps stop;
        stop.flat = FlatStyle::FlatMini;
        stop.icon = &asset("icons/square.svg");
        stop.tooltip = "Stop cue";
        stop.onclick = onstop;
        // This class lets a press that lands on an open menu's overlay reach the button beneath
        // it, so the row stops without a second press.
        stop.class_name = std::string(fires_cues_class);
        title.child(reactive::component(default_button, std::move(stop)));
    } else {
        title.child(reactive::placeholder());
    }
    pad.child(std::move(title));

    // 4. The times.
    PadTimes times = shown_view ? pad_times(v, props.seeking, seek_fraction) : PadTimes{};
    // The strip hides the times by class and keeps the element, so both looks have the same
    // children.
    pad.child(el("div")
                  .cls(fill ? "pad-times horizontal hidden" : "pad-times horizontal ")
                  .child(el("div").cls("label timestamp elapsed").text(std::move(times.elapsed)))
                  .child(el("div").cls("fill"))
                  .child(el("div").cls("label timestamp remaining").text(std::move(times.remaining))));

    return reactive::Element(pad.build());
}

}  // namespace shared_ui::components
