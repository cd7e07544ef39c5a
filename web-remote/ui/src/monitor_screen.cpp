// The remote's monitor: the desk's time of day and its timecode sources in the clock readout's
// classes, the playing cues with their elapsed and remaining times, and the selected cue's text.
// Display only.
//
// Everything runs on the desk's clock as the page sees it (the page clock plus the measured offset,
// SnapshotRowPlayback::desk_now_ms): one task of the screen reads it every refresh period and the
// screen renders the times from that reading. A timecode source runs from the anchor the snapshot
// gives it (the frame its clock stood on at a wall-clock time), so it keeps counting between
// snapshots; without an anchor it shows zeros as idle, like the desk's display.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "components/cue_row/row_parts.hpp"
#include "components/cue_text/cue_text.hpp"
#include "components/pad_grid/pad_rules.hpp"
#include "core/duration_text.hpp"
#include "utility/cue_text_format.hpp"
#include "core/timecode_label.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "runtime/time.hpp"
#include "screen_actions.hpp"
#include "web_remote/remote_cue_rows.hpp"
#include "web_remote_ui/screens.hpp"

namespace web_remote::ui {
namespace {

// As often as the desk's own timecode displays read their clocks.
constexpr runtime::Duration refresh_period = std::chrono::milliseconds(40);

runtime::Task<void> follow_desk_clock(reactive::Signal<std::int64_t> now,
                                      std::shared_ptr<const SnapshotRowPlayback> playback) {
    runtime::Interval interval(refresh_period);
    for (;;) {
        (void)co_await interval.tick();
        now.set_if_different(playback->desk_now_ms());
    }
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// "HH:MM:SS" of the desk's local time of day.
std::string time_of_day_text(std::int64_t desk_now_ms, std::int32_t utc_offset_secs) {
    const std::int64_t secs = floor_div(desk_now_ms, 1000) + utc_offset_secs;
    const std::int64_t of_day = secs - floor_div(secs, 86400) * 86400;
    return core::format_hms(core::Duration::from_secs(static_cast<std::uint64_t>(of_day)));
}

// The frame the source's clock stands on now, none while it does not run. A rate no desk sends (not
// positive, not finite, or one that puts the clock past any real count) shows as not running.
std::optional<std::int64_t> running_frame(const RemoteTimecode& source, std::int64_t desk_now_ms) {
    if (!source.anchor || !(source.fps > 0) || !std::isfinite(source.fps)) return std::nullopt;
    const double since_ms = static_cast<double>(desk_now_ms) - static_cast<double>(source.anchor->unix_ms);
    const double ahead = std::floor(since_ms * source.fps / 1000.0);
    if (!(std::fabs(ahead) < 1.0e15)) return std::nullopt;
    return source.anchor->frame + static_cast<std::int64_t>(ahead);
}

reactive::VNode timecode_entry(const RemoteTimecode& source, std::int64_t desk_now_ms) {
    // The desk sends 24, 25 or 30; the bound keeps a day's frame count within range.
    const int nominal = static_cast<int>(std::clamp<std::int64_t>(source.nominal, 1, 1000));
    const std::optional<std::int64_t> frame = running_frame(source, desk_now_ms);
    return reactive::el("div")
        .key(source.id)
        .cls("clock-timecode")
        .child(reactive::el("div").cls("label").text(source.name))
        .child(reactive::el("div")
                   .cls(frame ? "timecode-display" : "timecode-display idle")
                   .text(core::timecode_text(frame.value_or(0), nominal, source.drop_frame)))
        .build();
}

reactive::VNode playing_row(const RemoteCue& cue, const SnapshotRowPlayback& playback) {
    const shared_ui::components::PadTimes times =
        shared_ui::components::pad_times(RemoteCueRows::playback_view(cue, playback), false, 0.0);
    return reactive::el("div")
        .key(cue.id)
        .cls("horizontal row-height padding-left padding-right")
        .child(reactive::el("div").cls("label number").text(shared_ui::components::number_text(cue.number)))
        .child(reactive::el("div").cls("label fill nowrap-elipsis").text(cue.name))
        .child(reactive::el("div").cls("label timestamp elapsed").text(times.elapsed))
        .child(reactive::el("div").cls("label timestamp remaining").text(times.remaining))
        .build();
}

struct MonitorBodyProps {
    friend bool operator==(const MonitorBodyProps&, const MonitorBodyProps&) = default;
};

reactive::Element monitor_body(const MonitorBodyProps&) {
    RemoteApp* app = reactive::try_use_context<RemoteApp>();
    const bool live = app != nullptr && app->playback != nullptr;
    auto now = reactive::use_signal(live ? app->playback->desk_now_ms() : std::int64_t{0});
    reactive::use_hook(
        [&] { return live ? reactive::spawn(follow_desk_clock(now, app->playback)) : reactive::TaskId{}; });
    provide_playback(app);
    if (!live) return reactive::placeholder();

    const std::int64_t desk_now = now.read();
    const auto whole = app->snapshot.lens();
    const std::vector<RemoteTimecode> timecodes =
        whole.field(&RemoteSnapshot::timecodes, snapshot_field::timecodes).read();
    const std::int32_t utc_offset =
        whole.field(&RemoteSnapshot::utc_offset_secs, snapshot_field::utc_offset_secs).read();
    const std::optional<std::string> selected = app->selected.read();

    auto clock = reactive::el("div");
    clock.cls("clock-window inline-clock")
        .attr("style", fmt::format("--tc-count: {}", timecodes.size()))
        .child(reactive::el("div")
                   .cls("clock-fit")
                   .child(reactive::el("div").cls("text-auto-size").text(time_of_day_text(desk_now, utc_offset))));
    if (!timecodes.empty()) {
        auto grid = reactive::el("div");
        grid.cls("clock-timecodes");
        for (const RemoteTimecode& source : timecodes) grid.child(timecode_entry(source, desk_now));
        clock.child(std::move(grid));
    } else {
        clock.child(reactive::placeholder());
    }

    auto playing = reactive::el("div");
    playing.cls("content vertical stretch-2");
    std::optional<std::string> text;
    cues_lens(app->snapshot).with([&](const std::vector<RemoteCue>& cues) {
        for (const RemoteCue& cue : cues) {
            if (cue.playing) playing.child(playing_row(cue, *app->playback));
            // An empty text would only leave an empty box under the playing cues.
            if (selected && cue.id == *selected && !shared_ui::utility::cue_text_is_empty(cue.text)) text = cue.text;
        }
    });

    shared_ui::components::CueTextProps shown_text;
    if (text) shown_text.text = std::move(*text);
    return reactive::el("div")
        .cls("monitor-screen vertical stretch-2 fill")
        .child(std::move(clock))
        .child(std::move(playing))
        .child(text ? reactive::component(shared_ui::components::cue_text, std::move(shown_text))
                    : reactive::placeholder())
        .build();
}

}  // namespace

// A component of its own, so that its hooks are its own wherever the root places it.
reactive::Element monitor_screen() { return reactive::Element(reactive::component(monitor_body, MonitorBodyProps{})); }

}  // namespace web_remote::ui
