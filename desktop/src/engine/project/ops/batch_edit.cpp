#include "engine/project/ops/batch_edit.hpp"

#include <algorithm>
#include <vector>

#include "engine/cue_timing.hpp"
#include "engine/playback/live_table.hpp"
#include "engine/state/analysis_result.hpp"
#include "engine/state/track_list.hpp"
#include "engine/track_levels.hpp"

namespace tolvane::engine::project_ops {

namespace {

// Lowest loudness an analysis reports for a file that holds sound; quieter files keep their volume.
constexpr double silent_loudness_lufs = -70.0;

void edit_cue_fields(Cue& c, const BatchEditForm& f) {
    if (f.track_crossfade) c.trackcrossfade = *f.track_crossfade;
    if (f.loop_cue) c.loop = *f.loop_cue;
    if (f.loop_crossfade) c.loopcrossfade = *f.loop_crossfade;
    if (f.loop_crossfade_outward) c.loopcrossfadeout = *f.loop_crossfade_outward;
    if (f.protect_from_stop_all) c.locked = *f.protect_from_stop_all;
    if (f.pinned) c.pinned = *f.pinned;
    // The two shuffles exclude each other: the one switched on last wins.
    if (f.shuffle_on_play) {
        c.randomize = *f.shuffle_on_play;
        if (*f.shuffle_on_play) c.shuffleafterplay = false;
    }
    if (f.shuffle_after_play) {
        c.shuffleafterplay = *f.shuffle_after_play;
        if (*f.shuffle_after_play) c.randomize = false;
    }
    if (f.auto_start) c.autostart = *f.auto_start;
    // A moved window is a new window: whether the old one was seen open no longer holds.
    if (f.auto_start_from) {
        c.starttime = *f.auto_start_from;
        c.autoplay_window_active = false;
    }
    if (f.auto_start_until) {
        c.endtime = *f.auto_start_until;
        c.autoplay_window_active = false;
    }
    if (f.auto_start_stop_at_until) c.autostop = *f.auto_start_stop_at_until;
    if (f.auto_start_every_day) {
        // A cue that already ran today plays again tomorrow once it repeats every day.
        if (*f.auto_start_every_day && !c.autorearm && c.autoplay_ran) c.finished = false;
        c.autorearm = *f.auto_start_every_day;
    }
    if (f.group) c.group = *f.group;
}

// The fade limited to what the track plays: its end (or the file's end once the file is known)
// minus its start; unlimited when neither end is known.
core::Duration fitted_fade(const AudioTrack& a, core::Duration fade) {
    core::Duration end = a.end;
    if (end.is_zero()) end = audio_source_length(a).value_or(core::Duration{});
    if (end.is_zero()) return fade;
    return std::min(fade, end.saturating_sub(a.start));
}

// The fields every kind of track takes, and the click track's.
void edit_common_fields(Track& t, const BatchEditForm& f, double gain) {
    if (f.trigger) {
        t.trigger = *f.trigger;
        // Only "Sync to click" follows a click track.
        if (AudioTrack* a = t.audio()) a->syncclick.clear();
    }
    if (f.delay) t.delay = *f.delay;
    if (ClickTrack* click = t.click()) {
        if (f.click_output) click->output = *f.click_output;
        if (f.volume) click->volume = gain;
    }
}

struct AudioOutcome {
    bool live_volume = false;
    bool analyse = false;
};

AudioOutcome edit_audio_fields(AudioTrack& a, const BatchEditForm& f, double gain, double target_lufs) {
    AudioOutcome out;
    if (f.output) a.output = *f.output;
    if (f.volume) {
        a.volume = gain;
        out.live_volume = true;
    }
    if (f.reset_eq) {
        a.eq.band.clear();
        a.eq.enabled = true;
    }
    if (f.reset_envelope) {
        a.start = {};
        a.end = {};
        a.fadein = {};
        a.fadeout = {};
    }
    const bool analysed = a.sourceinfo.has_value();
    if (f.trim_silence && analysed && !f.reanalyze) state::trim_to_sound(a);
    if (f.fade_in) a.fadein = fitted_fade(a, *f.fade_in);
    if (f.fade_out) a.fadeout = fitted_fade(a, *f.fade_out);
    if (f.normalize_loudness && !f.reanalyze && analysed) {
        if (a.sourceinfo->loudness > silent_loudness_lufs) state::normalize_track_volume(a, *a.sourceinfo, target_lufs);
        out.live_volume = true;
    } else if (f.reanalyze || (!analysed && (f.normalize_loudness || f.trim_silence))) {
        out.analyse = true;
    }
    return out;
}

void edit_track(state::AppStore& store, const reactive::Lens<Track>& lens, const std::string& cue_id,
                const BatchEditForm& f, double gain, double target_lufs) {
    // Rename and the automation reset go through the track list's own actions.
    if (f.rename_from_file) state::rename_track_from_file(lens);
    if (f.reset_automation) state::reset_track_automation(store, lens);
    AudioOutcome outcome;
    lens.update([&](Track& t) {
        edit_common_fields(t, f, gain);
        if (AudioTrack* a = t.audio()) outcome = edit_audio_fields(*a, f, gain, target_lufs);
    });
    const Track& track = lens.peek();
    state::Services& services = store.services();
    if (const ClickTrack* click = track.click()) {
        if (f.volume && services.set_live_track_volume) services.set_live_track_volume(track.id, click->volume);
        return;
    }
    const AudioTrack* audio = track.audio();
    if (!audio) return;
    if (f.reset_eq) playback::set_live_track_eq(store.peek().live_playback, track.id, audio->eq);
    if (outcome.live_volume && services.set_live_track_volume) services.set_live_track_volume(track.id, audio->volume);
    if (outcome.analyse && services.main_window_events) {
        // A closed channel drops the request: the main window is gone, nothing would analyse it.
        (void)services.main_window_events->send(TrackChangeEvent{cue_id, track.id, audio->path,
                                                                 /*keep_settings=*/true, /*force=*/true,
                                                                 f.normalize_loudness, f.trim_silence});
    }
}

}  // namespace

void apply_batch_edit(state::AppStore& store, const BatchEditForm& form, const PickedCueIds& picked) {
    const double gain = form.volume ? gain_for_db(*form.volume) : 0.0;
    const double target_lufs = store.peek().settings.target_loudness;
    for (std::size_t c = 0; c < store.peek().project.cues.size(); ++c) {
        const auto cue = store.cue(c);
        const std::string cue_id = cue.peek().id;
        if (!picked.contains(cue_id)) continue;
        cue.update([&](Cue& value) { edit_cue_fields(value, form); });
        const auto tracks = state::tracks_of(store, c);
        const std::size_t count = tracks.peek().size();
        for (std::size_t t = 0; t < count && t < tracks.peek().size(); ++t)
            edit_track(store, tracks.at(t), cue_id, form, gain, target_lufs);
    }
}

}  // namespace tolvane::engine::project_ops
