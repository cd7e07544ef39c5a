#include "engine/state/row_playback.hpp"

#include <algorithm>
#include <cmath>

#include "engine/control_command.hpp"
#include "engine/cue_timing.hpp"
#include "engine/state/play_gate.hpp"
#include "engine/track_edit.hpp"

namespace tolvane::engine::state {
namespace {

reactive::Lens<playback::LivePlayback> live_lens(AppStore& store) {
    return store.field(&GlobalStore::live_playback, StoreField::live_playback);
}

std::uint64_t whole_millis(core::Duration d) noexcept { return d.as_millis(); }

std::int64_t frames_of(double seconds, double rate) noexcept {
    double v = seconds * rate;
    if (std::isnan(v)) return 0;
    v = std::round(v);
    if (v >= 9.2233720368547758e18) return INT64_MAX;
    if (v <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<std::int64_t>(v);
}

}  // namespace

bool RowPlayback::cue_is_live(const std::string& cue_id) const {
    return live_lens(*store_).with([&](const playback::LivePlayback& live) {
        auto it = live.live_cues.find(cue_id);
        if (it == live.live_cues.end()) return false;
        return skip_track_previews_ ? !it->second.track_preview : true;
    });
}

std::pair<std::uint64_t, std::uint64_t> RowPlayback::cue_progress_anchor(const std::string& cue_id) const {
    runtime::TimePoint now = store_->services().clock->now();
    return live_lens(*store_).with([&](const playback::LivePlayback& live) -> std::pair<std::uint64_t, std::uint64_t> {
        auto it = live.live_cues.find(cue_id);
        if (it == live.live_cues.end()) return {0, 0};
        const playback::LiveCue& cue = it->second;
        // Before a looping cue's next iteration begins, its row still shows the previous one.
        if (cue.prev_length && now < cue.start_instant) {
            return {static_cast<std::uint64_t>(std::max<std::int64_t>(cue.prev_started_at_ms, 0)),
                    whole_millis(*cue.prev_length)};
        }
        return {static_cast<std::uint64_t>(std::max<std::int64_t>(cue.started_at_ms, 0)), whole_millis(cue.length)};
    });
}

bool RowPlayback::track_in_live_set(const std::string& track_id) const {
    return live_lens(*store_).with([&](const playback::LivePlayback& live) {
        return std::any_of(live.live_cues.begin(), live.live_cues.end(),
                           [&](const auto& entry) { return entry.second.track_preview && entry.second.tracks.contains(track_id); });
    });
}

bool RowPlayback::track_tag_condition(const std::string& tag_id, bool required_active) const {
    return store_->project().field(&project::Project::tags, 8).with(
        [&](const std::vector<Tag>& tags) { return engine::track_tag_condition(tags, tag_id, required_active); });
}

bool RowPlayback::track_marker_missing(const std::string& track_id) const {
    return store_->cues().with([&](const std::vector<Cue>& cues) {
        for (const auto& cue : cues) {
            auto it = std::find_if(cue.tracks.begin(), cue.tracks.end(), [&](const Track& t) {
                return t.id == track_id && (t.trigger == Trigger::AtMarker || t.trigger == Trigger::EndAtMarker ||
                                            t.trigger == Trigger::SyncToClick);
            });
            if (it == cue.tracks.end()) continue;
            auto broken = unresolved_track_ids(cue);
            if (std::find(broken.begin(), broken.end(), track_id) != broken.end()) return true;
        }
        return false;
    });
}

std::optional<core::Duration> RowPlayback::click_stop_span(const std::string& track_id) const {
    return store_->cues().with([&](const std::vector<Cue>& cues) -> std::optional<core::Duration> {
        for (const auto& cue : cues) {
            for (const auto& track : cue.tracks) {
                if (track.id != track_id || !track.click() || track.click()->endmarker == 0) continue;
                auto schedule = cue_track_schedule(cue, [this](const TrackTag& tag) {
                    return track_tag_condition(tag.id, tag.requiresactive);
                });
                for (const auto& entry : schedule.tracks) {
                    if (entry.track && entry.track->id == track_id) return entry.span;
                }
                return std::nullopt;
            }
        }
        return std::nullopt;
    });
}

bool RowPlayback::track_command_unsendable(const std::string& track_id) const {
    return store_->project().with([&](const project::Project& p) {
        for (const auto& cue : p.cues) {
            for (const auto& track : cue.tracks) {
                if (track.id != track_id) continue;
                const ControlTrack* control = track.control();
                if (!control) return false;
                const auto* action = std::get_if<ControlAction>(&control->command);
                if (!action) return false;
                auto device = std::find_if(p.control_devices.begin(), p.control_devices.end(),
                                           [&](const ControlDevice& d) { return d.id == control->device; });
                if (device == p.control_devices.end()) return false;
                const auto* osc = std::get_if<DeviceOSC>(&device->kind);
                if (!osc) return false;
                return !control_action_osc(*action, osc->preset == ConsoleModel::DigicoS).has_value();
            }
        }
        return false;
    });
}

bool RowPlayback::cue_is_running(const std::string& cue_id) const {
    return live_lens(*store_).with([&](const playback::LivePlayback& live) {
        auto it = live.live_cues.find(cue_id);
        // A track played on its own is not the cue running.
        return it != live.live_cues.end() && !it->second.track_preview;
    });
}

std::optional<std::int64_t> RowPlayback::timecode_position_frames(const std::string& source_id, core::Duration a,
                                                                  core::Duration b, core::Duration c) const {
    return store_->project().field(&project::Project::timecodes, 6).with(
        [&](const std::vector<TimecodeSource>& sources) -> std::optional<std::int64_t> {
            auto it = std::find_if(sources.begin(), sources.end(), [&](const TimecodeSource& s) { return s.id == source_id; });
            if (it == sources.end()) return std::nullopt;
            double rate = frame_rate_of(it->fps);
            return frames_of(a.as_secs_f64() + b.as_secs_f64(), rate) - frames_of(c.as_secs_f64(), rate);
        });
}

std::optional<std::string> RowPlayback::timecode_position_text(const std::string& source_id, core::Duration a,
                                                               core::Duration b, core::Duration c) const {
    auto frames = timecode_position_frames(source_id, a, b, c);
    TimecodeClocks* clocks = store_->services().timecode;
    if (!frames || !clocks) return std::nullopt;
    const auto& sources = store_->project().peek().timecodes;
    auto it = std::find_if(sources.begin(), sources.end(), [&](const TimecodeSource& s) { return s.id == source_id; });
    return clocks->frame_text(*frames, static_cast<std::uint8_t>(it->fps));
}

std::vector<std::string> cue_timecode_badges(const Cue& cue, core::Duration t, const RowPlayback& rows) {
    std::vector<std::string> badges;
    auto add = [&](const char* name, const std::string& source, core::Duration a, core::Duration c) {
        if (source.empty()) return;
        if (auto text = rows.timecode_position_text(source, a, t, c)) badges.push_back(std::string(name) + " " + *text);
    };
    add("TC", cue.tcrunsource, cue.tcrunstart, cue.tcpreroll);
    add("IN", cue.tctriggersource, cue.tctriggertime, core::Duration{});
    return badges;
}

}  // namespace tolvane::engine::state
