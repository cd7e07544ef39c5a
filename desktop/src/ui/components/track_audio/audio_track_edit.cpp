/*
 * Turns the events of the audio form into changes of the store. Each handler captures the shared
 * AudioEdit and asks audio() for the track at the moment it fires, doing nothing when that fails.
 * Single fields go through write_field, level changes through set_volume, which also reaches the
 * playing track, and work that waits on the operator runs as a task of the window. Such tasks
 * carry ids and copies, because the record may describe another track by the time they resume.
 */
#include "ui/components/track_audio/audio_track_edit.hpp"

#include <utility>

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "engine/state/analysis.hpp"
#include "engine/state/analysis_result.hpp"
#include "engine/state/project_files.hpp"
#include "engine/state/track_list.hpp"
#include "process/file_dialog.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/track_audio/audio_track_rules.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::track_audio {
namespace {

namespace step = state::audio_field_step;
using engine::AudioTrack;
using Edit = std::shared_ptr<const AudioEdit>;

// One field of the audio track written through its own path, so readers of its siblings (the
// waveform's drawing) stay asleep.
template <class T>
void write_field(const AudioEdit& e, T AudioTrack::*member, std::uint32_t index, T value) {
    // `index` has to be the step constant of the same field as `member`: the member selects what
    // is written, the index whose readers are told. The write is silently skipped when the track
    // is gone or no longer audio.
    if (const auto audio = e.audio()) audio->fields().field(member, index).write(std::move(value));
}

// A time field's value as `limit` allows it for the track as it is now.
reactive::Callback<core::Duration> time_handler(Edit e, core::Duration AudioTrack::*member, std::uint32_t index,
                                                core::Duration (*limit)(const AudioTrack&, core::Duration) noexcept) {
    // `limit` sees the track at the time of the edit, not as it was rendered. Only the one field
    // is written, so a new start, for example, does not re-limit the end or the fades here.
    return [e, member, index, limit](core::Duration d) {
        const auto audio = e->audio();
        if (!audio) return;
        write_field(*e, member, index, limit(audio->peek(), d));
    };
}

reactive::Callback<engine::FadeCurve> curve_handler(Edit e, engine::FadeCurve AudioTrack::*member,
                                                    std::uint32_t index) {
    return [e, member, index](engine::FadeCurve curve) { write_field(*e, member, index, curve); };
}

reactive::EventHandler on_click(Edit e, void (*act)(const AudioEdit&)) {
    // `act` is a plain function pointer, so a click action cannot capture anything; all it knows
    // comes from the record as it stands at the click.
    return [e, act](reactive::Event&) { act(*e); };
}

void spawn_in_window(const AudioEdit& e, runtime::Task<void> task) {
    // Without a window scope the task is destroyed unrun.
    if (e.window_scope) e.window_scope->spawn(std::move(task));
}

void bounce_track(const AudioEdit& e) {
    const auto audio = e.audio();
    // The alert is required because the whole flow starts with a question to the operator.
    if (!audio || !e.alert || !e.bounce) return;
    // start_bounce puts the question up during this call; only what follows the answer is the
    // spawned task. The track is copied here, at the click, and the flow later compares that copy
    // with the live track before swapping.
    spawn_in_window(e, start_bounce(*e.store, *e.alert, BounceSnapshot{e.cue_id, e.track_id, audio->peek()}, e.bounce));
}

}  // namespace

std::optional<state::KindSelector<AudioTrack>> AudioEdit::audio() const {
    // The order matters: the handle is looked into only once it is known to exist. The id is
    // compared as well, since a handle that still resolves may lead to a different track than the
    // one the form was rendered for. Everything is peeked, so calling this subscribes nobody.
    if (!store || !track || !track->exists()) return std::nullopt;
    const engine::Track& now = track->peek();
    if (now.id != track_id || !now.audio()) return std::nullopt;
    return state::KindSelector<AudioTrack>(track->field(&engine::Track::kind, state::track_kind_step));
}

void AudioEdit::set_volume(double gain) const {
    // Checked here as well as in write_field, so that a track that failed the check gets no live
    // volume either. `gain` is stored as given; callers apply the limits first.
    if (!audio()) return;
    write_field(*this, &AudioTrack::volume, step::volume, gain);
    send_live_volume(gain);
}

void AudioEdit::send_live_volume(double gain) const {
    // Relies on the caller having passed audio(), which is what guarantees a non-null store. An
    // empty service is simply skipped.
    if (store->services().set_live_track_volume) store->services().set_live_track_volume(track_id, gain);
}

AudioHandlers make_audio_handlers(Edit e) {
    AudioHandlers on;
    on.trim = on_click(e, [](const AudioEdit& x) {
        // Goes through one update of the whole audio track instead of write_field, so the trim
        // lands as a single change.
        if (const auto audio = x.audio()) audio->update([](AudioTrack& a) { state::trim_to_sound(a); });
    });
    on.reset_envelope = on_click(e, [](const AudioEdit& x) {
        if (x.audio()) state::reset_trim(*x.track);
    });
    on.reset_automation = on_click(e, [](const AudioEdit& x) {
        if (x.audio()) state::reset_track_automation(*x.store, *x.track);
    });
    on.rename = on_click(e, [](const AudioEdit& x) {
        if (x.audio()) state::rename_track_from_file(*x.track);
    });
    on.track_eq = on_click(e, [](const AudioEdit& x) {
        // The editor is given ids rather than the handle, so it does not depend on this form's
        // record.
        if (x.audio() && x.open_eq) x.open_eq(eq_editor::EqTarget::track(x.cue_id, x.track_id));
    });
    on.reanalyze = on_click(e, [](const AudioEdit& x) {
        // Runs on the path the track already has, with the last argument true; the path field
        // below passes false.
        if (const auto audio = x.audio())
            state::start_track_analysis_in_editor(*x.store, *audio, x.cue_id, x.track_id, audio->peek().path, true);
    });
    on.bounce = on_click(e, bounce_track);
    on.open_file = on_click(e, [](const AudioEdit& x) {
        if (const auto audio = x.audio())
            spawn_in_window(x, open_audio_file(*x.store, x.alert, x.cue_id, x.track_id, audio->peek().path));
    });
    // The typed text is not written to the path field here; it is handed to the analysis start
    // together with the track's selector.
    on.path = [e](std::string text) {
        if (const auto audio = e->audio())
            state::start_track_analysis_in_editor(*e->store, *audio, e->cue_id, e->track_id, std::move(text), false);
    };
    on.output = [e](const controls::DropdownOption& chosen) {
        write_field(*e, &AudioTrack::output, step::output, chosen.value);
    };

    on.loudness = [e](double lufs) {
        const auto audio = e->audio();
        if (!audio) return;
        // No value means the requested loudness cannot be turned into a volume, and the track is
        // left as it is.
        if (const auto v = volume_for_loudness(audio->peek(), lufs)) e->set_volume(*v);
    };
    on.normalize = on_click(e, [](const AudioEdit& x) {
        const auto audio = x.audio();
        if (!audio) return;
        const double target = x.store->settings().peek().target_loudness;
        const double before = audio->peek().volume;
        // An exact comparison is enough, because a volume that is kept comes back as the very same
        // number. With a volume of 0.5, a silent file gives 0.5 and only the live send follows; a
        // result of 0.7 is both stored and sent.
        const double volume = volume_for_normalize(audio->peek(), target);
        // An unmeasured or silent file keeps its volume (no write, so nothing counts as changed);
        // the playing track still gets it.
        if (volume == before) {
            x.send_live_volume(volume);
        } else {
            x.set_volume(volume);
        }
    });
    on.fader = [e](double x) {
        if (const auto audio = e->audio()) e->set_volume(volume_for_fader(audio->peek(), x));
    };
    on.level = [e](double db) {
        if (const auto audio = e->audio()) e->set_volume(volume_for_level(audio->peek(), db));
    };
    // Start and end each have a limit of their own, while both fades share one.
    on.start = time_handler(e, &AudioTrack::start, step::start, start_for_input);
    on.end = time_handler(e, &AudioTrack::end, step::end, end_for_input);
    on.fadein = time_handler(e, &AudioTrack::fadein, step::fadein, fade_for_input);
    on.fadeout = time_handler(e, &AudioTrack::fadeout, step::fadeout, fade_for_input);
    on.fadeincurve = curve_handler(e, &AudioTrack::fadeincurve, step::fadeincurve);
    on.fadeoutcurve = curve_handler(e, &AudioTrack::fadeoutcurve, step::fadeoutcurve);
    return on;
}

// The strings are taken by value so that they live in the coroutine while the dialog is open.
// `store` is only a reference and must outlive the task.
runtime::Task<void> open_audio_file(state::AppStore& store, std::optional<state::AlertLens> alert, std::string cue_id,
                                    std::string track_id, std::string current_path) {
    // The request is built first and its start folder replaced afterwards; in the other order the
    // general audio default would win.
    platform::FileDialogRequest request = file_dialog::audio_dialog_request(current_path);
    // A path naming nothing gives no folder (not its parent, as when adding files).
    request.start_folder = open_file_start_folder(current_path);
    request.title = "Choose Audio File";
    const std::optional<std::filesystem::path> chosen = co_await state::ask_dialog(store, false, std::move(request));
    // A dismissed dialog ends the task without a message or a change.
    if (!chosen) co_return;
    std::string path = chosen->string();
    if (!core::is_valid_utf8(path)) {
        // The project keeps paths as text: such a name cannot be stored without naming another file.
        if (alert) {
            (void)state::show_ok_alert(*alert, "File not opened",
                                       fmt::format("The name of \"{}\" is not valid UTF-8 text, so the track keeps "
                                                   "its file. Rename the file and open it again.",
                                                   core::lossy_utf8(path)));
        }
        co_return;
    }
    // The track is not touched here, as it may have changed or vanished while the dialog was open.
    // The event names it by its ids and leaves the lookup to the receiver; without an event
    // channel the choice is dropped.
    if (auto events = store.peek().remote.events) {
        // The same analysis options as a path typed into the field.
        (void)events->send(engine::TrackChangeEvent{std::move(cue_id), std::move(track_id), std::move(path),
                                                    /*keep_settings=*/true, /*force=*/false,
                                                    /*normalize_loudness=*/false, /*trim_silence=*/false});
    }
}

}  // namespace tolvane::ui::components::track_audio
