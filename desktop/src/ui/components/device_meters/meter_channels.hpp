#pragma once
// The channel meters of one output device: per channel a bar on a -60..0 dBFS scale with a
// peak-hold marker, a clip lamp and the highest level since the last reset. The values come from
// the level meters' published views. A render that would show the same (the same bar and marker
// steps of 0.1 %, lamp and readout: a bar of up to 1,000 pixels moves a pixel a step) is skipped,
// so a level that wanders within a step repaints nothing; a NaN always counts as a change. A lamp
// whose state did not flip is skipped too.
//
// A click on any lamp asks the level meters to clear every lamp and readout of every device, in
// every window, at their next tick (which the click brings forward). UI thread only.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/playback/meters.hpp"
#include "reactive/element.hpp"

namespace tolvane::ui::components::device_meters {

// Whether two channels look the same on screen (see above).
bool same_look(const engine::playback::ChannelMeter& a, const engine::playback::ChannelMeter& b);

struct MeterChannelsProps {
    std::vector<engine::playback::ChannelMeter> channels;
    friend bool operator==(const MeterChannelsProps& a, const MeterChannelsProps& b) {
        return std::equal(a.channels.begin(), a.channels.end(), b.channels.begin(), b.channels.end(), same_look);
    }
};

reactive::Element meter_channels(const MeterChannelsProps& props);

struct MeterClipProps {
    bool clipped = false;
    friend bool operator==(const MeterClipProps&, const MeterClipProps&) = default;
};

// The lamp: "meter-clip lit" while clipped, else "meter-clip " (the trailing blank is kept so the
// class text is the same shape in both states).
reactive::Element meter_clip(const MeterClipProps& props);

// "width: 50.0%": the unlit share of the bar for a level on the 0..1 scale.
std::string meter_cover_style(float level);
// "right: 75.0%": the peak marker's distance from the right end.
std::string meter_peak_style(float peak);
// The readout: "−∞" at or below -60 dBFS, else the value with one decimal and a sign ("+0.0").
std::string meter_readout(float db);

}  // namespace tolvane::ui::components::device_meters
