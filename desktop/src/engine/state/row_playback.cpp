/*
 * Answers row questions by looking an id up in the live playback table, the project or the
 * settings, inside one read callback per question. Track queries go through shown_track, which
 * finds the owning live cue and then picks either the sought state or the track's own, so they
 * agree with one another during a seek. Timecode queries share frames_between, so a count and its
 * text cannot differ. An id that is not found yields false, zero, an empty anchor or no value.
 * Helpers return pointers into the table they were given, which are for use only inside the
 * callback that supplied it.
 */
#include "engine/state/row_playback.hpp"

#include <algorithm>
#include <utility>

#include "engine/control_command.hpp"
#include "engine/cue_timing.hpp"
#include "engine/timecode/timecode_fps.hpp"
#include "engine/track_edit.hpp"

namespace tolvane::engine::state {
namespace {

// The live queries below all read through this one field, so they depend on the playback table and
// not on the rest of the store.
reactive::Lens<playback::LivePlayback> live_lens(AppStore& store) {
    return store.field(&GlobalStore::live_playback, StoreField::live_playback);
}

std::uint64_t whole_millis(core::Duration d) noexcept { return d.as_millis(); }

// The cue's seek anchor while its deadline lies ahead of `now`; null otherwise.
const playback::SeekAnchor* anchor_in_force(const playback::LiveCue& cue, runtime::TimePoint now) noexcept {
    // The comparison is strict: at the deadline itself the anchor no longer counts. The pointer
    // refers to the cue's own optional, so it must not outlive the cue.
    return cue.seek_anchor && now < cue.seek_anchor->deadline ? &*cue.seek_anchor : nullptr;
}

// The live playback that plays a track and the track's state in it; (null, null) when none does.
std::pair<const playback::LiveCue*, const playback::LiveTrack*> find_live_track(const playback::LivePlayback& live,
                                                                                 const std::string& track_id) {
    // Both pointers are set or both are null, which lets callers test the track alone before they
    // use the cue.
    auto holds = [&](const playback::LiveCue& cue) -> std::pair<const playback::LiveCue*, const playback::LiveTrack*> {
        auto it = cue.tracks.find(track_id);
        if (it == cue.tracks.end()) return {nullptr, nullptr};
        return {&cue, &it->second};
    };
    // The track table gives the owner without a search. Its entry is only a hint: the named cue
    // must be live and must hold the track, otherwise the scan below decides.
    if (auto owner = live.track_cues.find(track_id); owner != live.track_cues.end()) {
        if (auto cue = live.live_cues.find(owner->second); cue != live.live_cues.end()) {
            if (auto found = holds(cue->second); found.second) return found;
        }
    }
    // A preview is not always entered in the track table: look through every live playback.
    for (const auto& entry : live.live_cues) {
        // If several live playbacks hold the track, the first in the table's iteration order is
        // taken.
        if (auto found = holds(entry.second); found.second) return found;
    }
    return {nullptr, nullptr};
}

// The state a row shows of a live track: the one at the sought position while its cue's seek
// anchor is in force and holds one, else the track's own; null when no live playback holds it.
const playback::LiveTrack* shown_track(const playback::LivePlayback& live, const std::string& track_id,
                                       runtime::TimePoint now) {
    auto [cue, track] = find_live_track(live, track_id);
    if (!track) return nullptr;
    // The cue is not null here, since a found track comes with its cue. An anchor that has no
    // state for this track is passed over, and the track's own state is shown even while the seek
    // is in force.
    if (const auto* anchor = anchor_in_force(*cue, now)) {
        if (auto it = anchor->tracks.find(track_id); it != anchor->tracks.end()) return &it->second;
    }
    return track;
}

// Null when no source has the id, as when a cue names a source that is not in the list. The
// pointer refers into the vector, so it holds only as long as that does.
const TimecodeSource* find_source(const std::vector<TimecodeSource>& sources, const std::string& id) {
    auto it = std::find_if(sources.begin(), sources.end(), [&](const TimecodeSource& s) { return s.id == id; });
    return it == sources.end() ? nullptr : &*it;
}

// round((base + position) x rate) - round(offset x rate), each product saturated to 64 bits.
std::int64_t frames_between(core::Duration base, core::Duration position, core::Duration offset, FrameRate fps) noexcept {
    // The two products are rounded separately, which can differ by a frame from rounding the
    // difference. At 25 fps with base 0, position 1.024 s and offset 0.416 s, 25.6 rounds to 26
    // and 10.4 to 10, giving 16, while 0.608 s on its own is 15.2 and would give 15. The result is
    // negative when the offset is the larger.
    return timecode::frames_at(base.saturating_add(position).as_secs_f64(), fps) -
           timecode::frames_at(offset.as_secs_f64(), fps);
}

// A negative time becomes 0, because the bare cast would wrap it: -1 would turn into
// 18446744073709551615.
std::uint64_t wall_ms(std::int64_t ms) noexcept { return static_cast<std::uint64_t>(std::max<std::int64_t>(ms, 0)); }

}  // namespace

// The id may be a cue's or a track's. An entry under the id itself settles the answer; only
// without one are the previews searched for a track of that id, and that search is left out when
// track previews are skipped.
bool EngineRowPlayback::is_active(const std::string& id) const {
    return live_lens(*store_).with([&](const playback::LivePlayback& live) {
        if (auto it = live.live_cues.find(id); it != live.live_cues.end()) {
            return !(skip_track_previews_ && it->second.track_preview);
        }
        // A previewed track is live under its own id too.
        return !skip_track_previews_ && std::any_of(live.live_cues.begin(), live.live_cues.end(), [&](const auto& entry) {
                   return entry.second.track_preview && entry.second.tracks.contains(id);
               });
    });
}

// Zero when the cue is not live, so a caller cannot tell that from a live cue of zero length. This
// and the next two queries return the table's values as they stand and do not consult the seek
// anchor.
core::Duration EngineRowPlayback::live_length(const std::string& cue_id) const {
    return live_lens(*store_).with([&](const playback::LivePlayback& live) {
        auto it = live.live_cues.find(cue_id);
        return it == live.live_cues.end() ? core::Duration{} : it->second.length;
    });
}

core::Duration EngineRowPlayback::elapsed(const std::string& cue_id) const {
    return live_lens(*store_).with([&](const playback::LivePlayback& live) {
        auto it = live.live_cues.find(cue_id);
        return it == live.live_cues.end() ? core::Duration{} : it->second.elapsed;
    });
}

core::Duration EngineRowPlayback::remaining(const std::string& cue_id) const {
    return live_lens(*store_).with([&](const playback::LivePlayback& live) {
        auto it = live.live_cues.find(cue_id);
        return it == live.live_cues.end() ? core::Duration{} : it->second.remaining;
    });
}

// Three cases in order of precedence: a seek in force, the previous loop iteration, then the
// current one. A cue that is not live gets a default anchor.
shared_ui::FillAnchor EngineRowPlayback::fill_anchor(const std::string& cue_id) const {
    runtime::TimePoint now = store_->services().clock->now();
    return live_lens(*store_).with([&](const playback::LivePlayback& live) -> shared_ui::FillAnchor {
        auto it = live.live_cues.find(cue_id);
        if (it == live.live_cues.end()) return {};
        const playback::LiveCue& cue = it->second;
        if (const auto* anchor = anchor_in_force(cue, now)) return {anchor->start_ms, anchor->duration_ms};
        // Before a looping cue's next iteration begins, its row still shows the previous one.
        if (cue.prev_length && now < cue.start_instant) {
            // For example, with a previous start of 10000 ms, a previous length of 10 s and a
            // current start of 20000 ms, the row gets {10000, 10000} until start_instant is
            // reached, and from then on 20000 with the current length.
            return {wall_ms(cue.prev_started_at_ms), whole_millis(*cue.prev_length)};
        }
        return {wall_ms(cue.started_at_ms), whole_millis(cue.length)};
    });
}

// Playing includes the wait before the track starts. A track with starts_in at 2 s is playing with
// a wait of 2 s but is not sounding; once starts_in is zero it is both, until it is done.
bool EngineRowPlayback::is_track_playing(const std::string& track_id) const {
    runtime::TimePoint now = store_->services().clock->now();
    return live_lens(*store_).with([&](const playback::LivePlayback& live) {
        const auto* track = shown_track(live, track_id, now);
        return track && !track->done;
    });
}

// Not the opposite of is_track_playing: for a track that no live playback holds, both are false.
bool EngineRowPlayback::is_track_done(const std::string& track_id) const {
    runtime::TimePoint now = store_->services().clock->now();
    return live_lens(*store_).with([&](const playback::LivePlayback& live) {
        const auto* track = shown_track(live, track_id, now);
        return track && track->done;
    });
}

// Zero has three causes: the track is not live, it is done, or its wait is over. Ask
// is_track_playing to tell them apart.
core::Duration EngineRowPlayback::track_wait(const std::string& track_id) const {
    runtime::TimePoint now = store_->services().clock->now();
    return live_lens(*store_).with([&](const playback::LivePlayback& live) {
        const auto* track = shown_track(live, track_id, now);
        return track && !track->done ? track->starts_in : core::Duration{};
    });
}

bool EngineRowPlayback::is_track_sounding(const std::string& track_id) const {
    runtime::TimePoint now = store_->services().clock->now();
    return live_lens(*store_).with([&](const playback::LivePlayback& live) {
        const auto* track = shown_track(live, track_id, now);
        return track && !track->done && track->starts_in.is_zero();
    });
}

// A done track still reports its elapsed time for as long as a live playback holds it; the same
// goes for track_remaining.
core::Duration EngineRowPlayback::track_elapsed(const std::string& track_id) const {
    runtime::TimePoint now = store_->services().clock->now();
    return live_lens(*store_).with([&](const playback::LivePlayback& live) {
        const auto* track = shown_track(live, track_id, now);
        return track ? track->elapsed : core::Duration{};
    });
}

core::Duration EngineRowPlayback::track_remaining(const std::string& track_id) const {
    runtime::TimePoint now = store_->services().clock->now();
    return live_lens(*store_).with([&](const playback::LivePlayback& live) {
        const auto* track = shown_track(live, track_id, now);
        return track ? track->remaining : core::Duration{};
    });
}

// No separate seek case is needed as in fill_anchor, since shown_track has already chosen the
// sought state, start and length included. There is no previous-iteration case for tracks.
shared_ui::FillAnchor EngineRowPlayback::track_fill_anchor(const std::string& track_id) const {
    runtime::TimePoint now = store_->services().clock->now();
    return live_lens(*store_).with([&](const playback::LivePlayback& live) -> shared_ui::FillAnchor {
        const auto* track = shown_track(live, track_id, now);
        if (!track) return {};
        return {wall_ms(track->started_at_ms), whole_millis(track->length)};
    });
}

// Matches the preview's own key as well as the tracks inside it, and ignores skip_track_previews_,
// so an id can be previewing here while is_active says false.
bool EngineRowPlayback::is_previewing(const std::string& id) const {
    return live_lens(*store_).with([&](const playback::LivePlayback& live) {
        return std::any_of(live.live_cues.begin(), live.live_cues.end(), [&](const auto& entry) {
            return entry.second.track_preview && (entry.first == id || entry.second.tracks.contains(id));
        });
    });
}

bool EngineRowPlayback::tag_condition_holds(const std::string& tag_id, bool required_active) const {
    return store_->project().field(&project::Project::tags, project_tags_step).with(
        [&](const std::vector<Tag>& tags) { return engine::track_tag_condition(tags, tag_id, required_active); });
}

// Only tracks whose trigger is one of the three below can be reported; for other triggers the
// answer is false even if unresolved_track_ids were to list them. The trigger is tested first so
// that the unresolved ids are worked out only for a cue that holds such a track.
bool EngineRowPlayback::has_missing_reference(const std::string& track_id) const {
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

// Has a value only for a click track with a nonzero endmarker that gets an entry in its cue's
// schedule. The whole cue is scheduled to read that one span.
std::optional<core::Duration> EngineRowPlayback::click_span(const std::string& track_id) const {
    return store_->cues().with([&](const std::vector<Cue>& cues) -> std::optional<core::Duration> {
        for (const auto& cue : cues) {
            for (const auto& track : cue.tracks) {
                if (track.id != track_id || !track.click() || track.click()->endmarker == 0) continue;
                // The tag conditions are read from the store during scheduling, so the answer
                // depends on the project's tags as well as on the cues.
                auto schedule = cue_track_schedule(cue, [this](const TrackTag& tag) {
                    return tag_condition_holds(tag.id, tag.requiresactive);
                });
                for (const auto& entry : schedule.tracks) {
                    // A schedule entry may carry no track, so the pointer is tested before its id
                    // is read.
                    if (entry.track && entry.track->id == track_id) return entry.span;
                }
                return std::nullopt;
            }
        }
        return std::nullopt;
    });
}

// Finds the track, then its command, then its device. Whatever cannot be judged counts as
// sendable: a track that is not a control track, another kind of command, a device that is not in
// the list or one that is not OSC.
bool EngineRowPlayback::command_unsendable(const std::string& track_id) const {
    return store_->project().with([&](const project::Project& p) {
        // Only a command for an OSC device can be unsendable. Asked for every control track of
        // a cue, the search below is a pass over the show per track: a cue of many thousands of
        // tracks kept its row from ever rendering.
        if (std::none_of(p.control_devices.begin(), p.control_devices.end(),
                         [](const ControlDevice& d) { return std::holds_alternative<DeviceOSC>(d.kind); })) {
            return false;
        }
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
                // True only when the action has no OSC form for this device; the flag tells the
                // conversion whether the console preset is DigicoS, so the same action can be
                // sendable on one console and not on another.
                return !control_action_osc(*action, osc->preset == ConsoleModel::DigicoS).has_value();
            }
        }
        return false;
    });
}

// Takes two reads: the live table says the cue is running without looping, the project says it is
// a loop cue. When the first says no, the cue list is not read at all. Track previews never count
// as stopped loops.
bool EngineRowPlayback::loop_stopped(const std::string& cue_id) const {
    bool stopped = live_lens(*store_).with([&](const playback::LivePlayback& live) {
        auto it = live.live_cues.find(cue_id);
        return it != live.live_cues.end() && !it->second.track_preview && !it->second.looping;
    });
    // `looping` is false from the start for a cue that never loops: only a loop cue can be stopped.
    return stopped && store_->cues().with([&](const std::vector<Cue>& cues) {
        return std::any_of(cues.begin(), cues.end(), [&](const Cue& c) { return c.id == cue_id && c.loop; });
    });
}

bool EngineRowPlayback::autoplay_enabled() const {
    return store_->settings().with([](const settings::Settings& s) { return s.autoplay_enabled; });
}

// No value means the source is unknown. A negative count is a valid answer, for a position still
// inside the offset.
std::optional<std::int64_t> EngineRowPlayback::timecode_frames(const std::string& source_id, core::Duration base,
                                                              core::Duration position, core::Duration offset) const {
    return store_->project().field(&project::Project::timecodes, project_timecodes_step).with(
        [&](const std::vector<TimecodeSource>& sources) -> std::optional<std::int64_t> {
            const TimecodeSource* source = find_source(sources, source_id);
            if (!source) return std::nullopt;
            return frames_between(base, position, offset, source->fps);
        });
}

std::optional<std::string> EngineRowPlayback::timecode_text(const std::string& source_id, core::Duration base,
                                                            core::Duration position, core::Duration offset) const {
    // The text is the frame count's own: rows show it whether or not the source's clock runs.
    return store_->project().field(&project::Project::timecodes, project_timecodes_step).with(
        [&](const std::vector<TimecodeSource>& sources) -> std::optional<std::string> {
            const TimecodeSource* source = find_source(sources, source_id);
            if (!source) return std::nullopt;
            // The nominal rate and the drop-frame flag come from the same rate that produced the
            // count; mixing rates would print a wrong time for a right count.
            return timecode::format_timecode_text(frames_between(base, position, offset, source->fps),
                                                  timecode::nominal_rate(source->fps), timecode::is_drop_frame(source->fps));
        });
}

// Works with whatever RowPlayback it is given, and asks it only for the text. The result holds
// zero, one or two badges, so callers must not rely on an index to tell them apart.
std::vector<std::string> cue_timecode_badges(const Cue& cue, core::Duration t, const shared_ui::RowPlayback& rows) {
    std::vector<std::string> badges;
    auto add = [&](const char* name, const std::string& source, core::Duration a, core::Duration c) {
        if (source.empty()) return;
        // A source that is named but unknown gives no text and therefore no badge, just like an
        // empty name.
        if (auto text = rows.timecode_text(source, a, t, c)) badges.push_back(std::string(name) + " " + *text);
    };
    // The preroll is taken off the running time: a run start of 1 h, t of 10 s and a preroll of 5
    // s at 25 fps give 90250 - 125 = 90125 frames, which is 1 h 5 s. The trigger badge has no
    // offset, so it shows the trigger time plus t.
    add("TC", cue.tcrunsource, cue.tcrunstart, cue.tcpreroll);
    add("IN", cue.tctriggersource, cue.tctriggertime, core::Duration{});
    return badges;
}

}  // namespace tolvane::engine::state
