/*
 * Turns channel meter values into rows of styled elements and runs the clip lamp. The style and
 * readout functions make text from numbers, and same_look compares those same texts, so what
 * counts as a change follows what is drawn. The lamp's handlers share a slot for its mounted
 * element: mounting fills it, and the pointer entering reads it to place the tooltip. A click
 * leaves a request in the shared meter controls and wakes the meters; the lamp itself changes when
 * new props arrive.
 */
#include "ui/components/device_meters/meter_channels.hpp"

#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "components/tooltip/tooltip.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::device_meters {
namespace {

constexpr const char* clip_tooltip = "Clip: click to reset";

// The lamp's own element, once the page has mounted it: the tooltip is placed at it.
struct MountedSlot {
    // Null until the mounted event has come.
    std::shared_ptr<reactive::MountedElement> element;
};

reactive::VNode channel_row(const engine::playback::ChannelMeter& channel) {
    auto track = reactive::el("div").cls("meter-track");
    track.child(reactive::el("div").cls("meter-cover").attr("style", meter_cover_style(channel.level)));
    // No marker at all while nothing is held: a zero-width marker would still show at the left end.
    if (channel.hold > 0.0f) {
        track.child(reactive::el("div").cls("meter-peak").attr("style", meter_peak_style(channel.hold)));
    }
    return reactive::el("div")
        .cls("meter-channel")
        .child(track)
        .child(reactive::component(meter_clip, MeterClipProps{channel.clip}))
        .child(reactive::el("div").cls("meter-db").text(meter_readout(channel.peak_db)))
        .build();
}

}  // namespace

// The cover hides the unlit part, so its width is the complement of the level: 0.25 gives (1 -
// 0.25) * 100, "width: 75.0%". The level is not clamped here.
std::string meter_cover_style(float level) { return fmt::format("width: {:.1f}%", (1.0 - level) * 100.0); }

std::string meter_peak_style(float peak) { return fmt::format("right: {:.1f}%", (1.0 - peak) * 100.0); }

bool same_look(const engine::playback::ChannelMeter& a, const engine::playback::ChannelMeter& b) {
    const auto number = [](float v) { return !std::isnan(v); };
    // Two NaN values would format to equal texts and pass as unchanged, so they are sorted out
    // before any text is compared.
    if (!number(a.level) || !number(b.level) || !number(a.hold) || !number(b.hold) || !number(a.peak_db) ||
        !number(b.peak_db))
        return false;
    // The texts the row is drawn from: equal texts draw the same pixels.
    const bool a_held = a.hold > 0.0f, b_held = b.hold > 0.0f;
    // Levels 0.5001 and 0.5004 both give "width: 50.0%" and count as the same; 0.501 gives 49.9
    // and does not. The marker texts matter only when a marker is drawn, and by then both channels
    // are known to hold one or neither does.
    return a.clip == b.clip && a_held == b_held && meter_cover_style(a.level) == meter_cover_style(b.level) &&
           (!a_held || meter_peak_style(a.hold) == meter_peak_style(b.hold)) &&
           meter_readout(a.peak_db) == meter_readout(b.peak_db);
}

std::string meter_readout(float db) {
    // The escapes are the minus sign and the infinity sign. A value just above the limit still
    // shows as a number: -59.96 reads "-60.0".
    if (db <= -60.0f) return "\u2212\u221e";
    return fmt::format("{:+.1f}", db);
}

reactive::Element meter_channels(const MeterChannelsProps& props) {
    auto root = reactive::el("div").cls("meter-channels");
    for (const auto& channel : props.channels) root.child(channel_row(channel));
    return root.build();
}

reactive::Element meter_clip(const MeterClipProps& props) {
    auto& slot = reactive::use_hook([] { return std::make_shared<MountedSlot>(); });
    const std::optional<controls::TooltipStore> tooltips = controls::use_tooltip_store();
    // The handlers are made once but share one MountedSlot through the pointer, so on_enter sees
    // the element that on_mounted stores later.
    const reactive::EventHandler& on_mounted = reactive::use_hook([slot = slot] {
        return reactive::EventHandler([slot](reactive::Event& event) {
            if (const auto* mounted = event.data<reactive::MountedData>()) slot->element = mounted->element;
        });
    });
    const reactive::EventHandler& on_enter = reactive::use_hook([slot = slot, tooltips] {
        return reactive::EventHandler([slot, tooltips](reactive::Event&) {
            // Before the lamp is mounted there is nothing to place the tooltip at.
            if (!slot->element) return;
            reactive::spawn(controls::tooltip_show_future(clip_tooltip, slot->element, tooltips));
        });
    });
    const reactive::EventHandler& on_leave =
        reactive::use_hook([tooltips] { return controls::tooltip_hide_on_leave(tooltips); });
    const reactive::EventHandler& on_click = reactive::use_hook([] {
        return reactive::EventHandler([](reactive::Event&) {
            // The request names no lamp: the level meters clear every lamp and readout at once.
            auto& controls = engine::playback::meter_controls();
            // The request is set before the wake, so that the woken meters find it on that tick.
            controls.clip_reset.store(true);
            controls.wake.notify();
        });
    });
    return reactive::el("div")
        .cls(props.clipped ? "meter-clip lit" : "meter-clip ")
        .on("mounted", on_mounted)
        .on("mouseenter", on_enter)
        .on("mouseleave", on_leave)
        .on("click", on_click)
        .build();
}

}  // namespace tolvane::ui::components::device_meters
