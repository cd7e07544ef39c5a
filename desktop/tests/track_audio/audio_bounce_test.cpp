// "Bounce to FLAC" from the audio track's form: the question and its answers, the progress alert
// and its cancel, the result texts, the guarded swap with its marker moves, an alert that came up
// during the bounce left alone, and one real bounce of a small WAV file into a temporary folder.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "analytics/signals.hpp"
#include "audio_form_harness.hpp"
#include "engine/bounce/bounce.hpp"
#include "ui/components/track_audio/audio_bounce.hpp"

namespace {

using namespace audio_form_test;
namespace bounce = tolvane::engine::bounce;
using Kind = bounce::BounceResult::Kind;

// Holds the job until the test lets it finish.
struct Gate {
    // Guards open. release() sets the flag under the lock, so a waiter cannot check it, miss the
    // change and then sleep through the notification.
    std::mutex m;
    std::condition_variable cv;
    // Stays true once set, so a job that reaches wait() after release() passes straight through.
    bool open = false;
    void release() {
        std::lock_guard lock(m);
        open = true;
        cv.notify_all();
    }
    void wait() {
        std::unique_lock lock(m);
        // The predicate covers both a spurious wake-up and a release that came before the wait.
        cv.wait(lock, [this] { return open; });
    }
};

// A successful result with kind left at its default. The reduction and true peak are parameters
// because the first changes the result text and the second sets the volume ceiling after a swap.
bounce::BounceResult done(double reduction_db = 0, std::optional<double> true_peak = std::nullopt) {
    bounce::BounceResult r;
    r.outcome.path = "/show/a bounced 1.flac";
    r.outcome.checksum = 77;
    r.outcome.reduction_db = reduction_db;
    SourceInfo& info = r.outcome.analysis.source_info;
    info.samplerate = 48000;
    // 480000 frames at 48 kHz make 10 s, the length against which the swap test's moved markers
    // are checked.
    info.frames = 48000 * 10;
    info.truepeakdb = true_peak;
    info.loudness = -21;
    r.outcome.analysis.waveform.peaks = {0.5f};
    return r;
}

bounce::BounceResult failed(std::string text) {
    bounce::BounceResult r;
    r.kind = Kind::Failed;
    r.message = std::move(text);
    return r;
}

// A form whose job waits at the gate and then gives `result` (Cancelled when the flag is up).
struct Bouncing : AudioForm {
    // Shared with the job's closure. This member is destroyed before the AudioForm base that
    // stores the job, so the closure needs its own reference to keep the gate alive.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    explicit Bouncing(bounce::BounceResult result, std::vector<Track> tracks = {audio_track()})
        : AudioForm(std::move(tracks)) {
        // Assigned after the base constructor has mounted the form. That is early enough, because
        // the harness looks up job when a bounce runs and not when it mounts.
        job = [gate = gate, result](const bounce::BounceRequest& q) {
            gate->wait();
            // The flag is read after the gate opens, so a cancel given while the job is held
            // decides the result.
            if (q.cancel->load()) {
                bounce::BounceResult cancelled;
                cancelled.kind = Kind::Cancelled;
                return cancelled;
            }
            return result;
        };
    }
    void answer(AlertChoice choice) {
        alert_respond(alert.lens(), choice);
        r->render();
    }
    // Presses the button, answers, and lets the job run to the result alert.
    void run(AlertChoice choice) {
        click("Bounce to FLAC");
        answer(choice);
        gate->release();
        // The progress alert is open but busy, so it does not end this wait; the result alert
        // does.
        settle_until([this] { return alert.peek().open && !alert.peek().busy; });
    }
};

TEST(AudioTrackBounce, TheQuestionAndItsAnswers) {
    Bouncing f(done());
    f.click("Bounce to FLAC");
    const AlertStore& a = f.alert.peek();
    EXPECT_TRUE(a.open);
    EXPECT_EQ(a.title, "Bounce Track");
    EXPECT_EQ(a.message,
              "Renders trim, fades, automation and EQ into a new 24-bit FLAC next to the source file. Track volume is "
              "not applied.");
    // Confirm stands for the swap and Second for the bounce alone. The other tests choose between
    // the two flows by these answers.
    EXPECT_EQ(a.confirm_label, "Bounce & swap");
    EXPECT_EQ(a.second_label, "Bounce only");
    EXPECT_EQ(a.style, AlertButtonStyle::Submit);
    EXPECT_TRUE(a.cancellable);

    f.answer(AlertChoice::Cancel);  // Escape
    // Gives a job started by mistake time to show up before jobs is checked.
    f.r->advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(f.alert.peek().open);
    EXPECT_TRUE(f.jobs.empty()) << "no job runs";

    // A second alert replacing the question ends the flow too.
    f.click("Bounce to FLAC");
    (void)show_ok_alert(f.alert.lens(), "Other", "");
    f.r->render();
    // This Confirm answers the "Other" alert. The replaced question must not take it as "Bounce &
    // swap".
    f.answer(AlertChoice::Confirm);
    f.r->advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(f.jobs.empty());
}

TEST(AudioTrackBounce, ResultTexts) {
    struct Case {
        const char* what;
        bounce::BounceResult result;
        AlertChoice choice;
        std::string title, message;
    };
    // The note about the reduction appears when there is one, rounded to a tenth: 2.36 reads as
    // 2.4, while 0 leaves just the file name. The failed case answers Confirm, so it also shows
    // that a failure swaps nothing even when a swap was asked for.
    const Case cases[] = {
        {"bounce only", done(), AlertChoice::Second, "Bounce finished", "a bounced 1.flac"},
        {"reduced 2.36 dB", done(2.36), AlertChoice::Second, "Bounce finished",
         "a bounced 1.flac \u2014 reduced by 2.4 dB to stay under \u22121 dBTP."},
        {"failed", failed("Nothing to bounce: end is not after start"), AlertChoice::Confirm, "Bounce failed",
         "Nothing to bounce: end is not after start"},
    };
    for (const Case& c : cases) {
        Bouncing f(c.result);
        f.run(c.choice);
        const AlertStore& a = f.alert.peek();
        EXPECT_EQ(a.title, c.title) << c.what;
        EXPECT_EQ(a.message, c.message) << c.what;
        EXPECT_EQ(a.confirm_label, "OK") << c.what;
        EXPECT_FALSE(a.second_label || a.cancellable) << c.what;
        EXPECT_EQ(f.audio().path, "/show/a.wav") << c.what << ": the track keeps its file";
        // An assertion and not an expectation, because the next line indexes the first request.
        ASSERT_EQ(f.jobs.size(), 1u);
        EXPECT_EQ(f.jobs[0].silence_threshold_db, -60.0) << c.what;
    }

    // A job that dies on its worker still ends in a result alert.
    AudioForm f;
    // Needs no gate, as nothing has to happen while this job runs. The text of the exception is
    // not shown to the user; the alert has a fixed message instead.
    f.job = [](const bounce::BounceRequest&) -> bounce::BounceResult { throw std::runtime_error("worker died"); };
    f.click("Bounce to FLAC");
    alert_respond(f.alert.lens(), AlertChoice::Confirm);
    f.settle_until([&] { return f.alert.peek().open && !f.alert.peek().busy; });
    EXPECT_EQ(f.alert.peek().title, "Bounce failed");
    EXPECT_EQ(f.alert.peek().message, "The bounce worker stopped unexpectedly");
}

TEST(AudioTrackBounce, SwapMovesMarkersAndClearsWhatWasRendered) {
    Track t = audio_track();
    AudioTrack& a = *t.audio();
    // A start other than zero makes the marker shift visible: the bounced file begins where the
    // trimmed track began, so positions move back by 2 s.
    a.start = Duration::from_secs(2);
    a.fadein = a.fadeout = Duration::from_secs(1);
    a.fadeincurve = FadeCurve::SCurve;
    a.envelope = {{3.0f, -6.0f}};
    // Set to the opposite of what the swap should leave: off with two bands before, on with none
    // after.
    a.eq.enabled = false;
    a.eq.band.resize(2);
    // Less the 2 s start, these become -1, 0, 3 and 11 s. The first and last fall outside the 10 s
    // file and are dropped, and the marker exactly on the start is kept at zero.
    a.markers = {{1, Duration::from_secs(1)}, {2, Duration::from_secs(2)}, {3, Duration::from_secs(5)},
                 {4, Duration::from_secs(13)}};
    // Above unity on purpose, as is the later 1.8. done() gives no true peak, so the new file's
    // ceiling is 1.0 and the swap has to bring the volume down to it.
    a.volume = 1.5;
    // The form gets a copy of t, so the fields must be set through a before this line. Later
    // changes have to go through the form's lens.
    Bouncing f(done(), {t});
    f.click("Bounce to FLAC");
    f.answer(AlertChoice::Confirm);
    // Volume, output and name are no part of the render: changed meanwhile, the swap still happens.
    f.edit([](AudioTrack& x) {
        x.volume = 1.8;
        x.output = "out2";
    });
    // The name belongs to Track, which edit() does not hand out, so this goes through the track's
    // lens.
    f.lens(0).update([](Track& x) { x.name = "renamed"; });
    // The edits above come after the answer and before this release, which places them during the
    // bounce.
    f.gate->release();
    f.settle_until([&] { return f.alert.peek().open && !f.alert.peek().busy; });

    EXPECT_EQ(f.alert.peek().message, "a bounced 1.flac");
    const AudioTrack& now = f.audio();
    EXPECT_EQ(now.path, "/show/a bounced 1.flac");
    EXPECT_EQ(now.checksum, 77u);
    EXPECT_EQ(now.start, Duration{});
    // Zero is the stored form of "play to the end", so the whole new file is heard.
    EXPECT_EQ(now.end, Duration{});
    EXPECT_EQ(now.fadein, Duration{});
    EXPECT_EQ(now.fadeout, Duration{});
    EXPECT_EQ(now.fadeincurve, FadeCurve::SCurve) << "curves stay";
    EXPECT_TRUE(now.envelope.empty());
    // An enabled equaliser without bands counts as not in use, so the EQ already rendered into the
    // file is not applied twice.
    EXPECT_TRUE(now.eq.enabled);
    EXPECT_TRUE(now.eq.band.empty());
    EXPECT_EQ(now.volume, 1.0) << "under the new file's ceiling (no true peak: unity)";
    EXPECT_EQ(now.output, "out2");
    EXPECT_EQ(f.track().name, "renamed");
    // The checks on sourceinfo and peaks stop the test here, since the lines after them
    // dereference the values.
    ASSERT_TRUE(now.sourceinfo);
    EXPECT_EQ(now.sourceinfo->loudness, -21);
    ASSERT_TRUE(now.peaks);
    EXPECT_EQ(now.peaks->peaks, std::vector<float>{0.5f});
    // Marker 1 lay before the start; 4 lies past the 10 s file.
    EXPECT_EQ(now.markers, (std::vector<TrackMarker>{{2, Duration{}}, {3, Duration::from_secs(3)}}));
    EXPECT_TRUE(f.live.empty()) << "the playing track is not told";
}

TEST(AudioTrackBounce, NoSwapWhenTheTrackChangedOrWentDuringTheBounce) {
    struct Case {
        const char* what;
        std::function<void(Bouncing&)> meanwhile;
        std::string second_line;
    };
    // The first three change something that goes into the render, so the finished file no longer
    // matches the track. The last one empties the cue's track list.
    const Case cases[] = {
        {"envelope point moved", [](Bouncing& f) { f.edit([](AudioTrack& a) { a.envelope = {{1.0f, 0.0f}}; }); },
         "The track was edited during the bounce, so it was not swapped."},
        {"fade curve changed", [](Bouncing& f) { f.edit([](AudioTrack& a) { a.fadeoutcurve = FadeCurve::SCurve; }); },
         "The track was edited during the bounce, so it was not swapped."},
        {"EQ band toggled", [](Bouncing& f) { f.edit([](AudioTrack& a) { a.eq.band.at(0).enabled = false; }); },
         "The track was edited during the bounce, so it was not swapped."},
        {"track deleted",
         [](Bouncing& f) {
             (*f.h).cue(0).field(&Cue::tracks, tolvane::engine::state::cue_tracks_step).write({});
         },
         "The track no longer exists."},
    };
    for (const Case& c : cases) {
        Track t = audio_track();
        // The "EQ band toggled" case reaches for band 0 with at(), which would throw on an empty
        // list.
        t.audio()->eq.band.resize(1);
        // A swap resets the start to zero, so a start of 1 s that survives proves the track was
        // left alone.
        t.audio()->start = Duration::from_secs(1);
        Bouncing f(done(), {t});
        f.click("Bounce to FLAC");
        f.answer(AlertChoice::Confirm);
        c.meanwhile(f);
        f.gate->release();
        f.settle_until([&] { return f.alert.peek().open && !f.alert.peek().busy; });
        EXPECT_EQ(f.alert.peek().title, "Bounce finished") << c.what;
        // The bounce itself succeeded and its file is named first; the reason for not swapping
        // follows on a second line.
        EXPECT_EQ(f.alert.peek().message, "a bounced 1.flac\n" + c.second_line) << c.what;
        // audio() looks up track 0 with at(), which would throw after the "track deleted" case.
        if (!(*f.h).peek().project.cues[0].tracks.empty()) {
            EXPECT_EQ(f.audio().path, "/show/a.wav") << c.what;
            EXPECT_EQ(f.audio().start, Duration::from_secs(1)) << c.what;
        }
    }
}

TEST(AudioTrackBounce, CancelAndAnAlertThatCameUpMeanwhile) {
    {
        Bouncing f(done());
        f.click("Bounce to FLAC");
        f.answer(AlertChoice::Second);
        EXPECT_EQ(f.alert.peek().title, "Bouncing\u2026");
        EXPECT_TRUE(f.alert.peek().busy);
        f.answer(AlertChoice::Cancel);
        // The job is still held at the gate here. Cancelling changes the text, and the alert
        // closes when the job has returned.
        EXPECT_EQ(f.alert.peek().message, "Cancelling\u2026");
        EXPECT_TRUE(f.alert.peek().open) << "up until the job stops";
        f.gate->release();
        f.settle_until([&] { return !f.alert.peek().open; });
        // Extra time after the close, so that a late result alert would be caught.
        f.r->advance(std::chrono::milliseconds(200));
        EXPECT_FALSE(f.alert.peek().open) << "no result alert";
    }
    {
        // Another flow's alert during the bounce: the result waits behind it and never closes it.
        Bouncing f(done());
        f.click("Bounce to FLAC");
        f.answer(AlertChoice::Second);
        auto other = show_ok_alert(f.alert.lens(), "Other", "kept");
        f.gate->release();
        f.settle_until([&] { return !f.jobs.empty(); });
        // Half a second of test clock in which the result could wrongly replace the other alert.
        f.r->advance(std::chrono::milliseconds(500));
        EXPECT_EQ(f.alert.peek().title, "Other");
        EXPECT_TRUE(f.alert.peek().open);
        // Answering the other alert frees the place, and the waiting result then comes up.
        f.answer(AlertChoice::Confirm);
        f.settle_until([&] { return f.alert.peek().open; });
        EXPECT_EQ(f.alert.peek().title, "Bounce finished");
    }
    {
        // A cancelled job whose alert was replaced leaves the other alert up.
        Bouncing f(done());
        f.click("Bounce to FLAC");
        f.answer(AlertChoice::Second);
        // Cancel is given while the progress alert is still the form's own. The replacement comes
        // afterwards, so ending the cancelled job must not close an alert that is no longer its
        // own.
        f.answer(AlertChoice::Cancel);
        auto other = show_ok_alert(f.alert.lens(), "Other", "");
        f.gate->release();
        f.settle_until([&] { return !f.jobs.empty(); });
        f.r->advance(std::chrono::milliseconds(500));
        EXPECT_TRUE(f.alert.peek().open);
        EXPECT_EQ(f.alert.peek().title, "Other");
    }
}

TEST(AudioTrackBounce, RealBounceOfASmallFileIsSwappedIn) {
    analytics_test::TempFolder folder("track-audio-bounce");
    const auto source = folder.path() / "tone.wav";
    // One second of the same sine on both channels. Its peak of 8000 out of 32767 is about -12
    // dBFS, well below -1 dBTP, so no reduction is needed and the result text is the bare file
    // name.
    analytics_test::write_pcm16_wav(source, 48000, 2, 48000, [](std::uint32_t n, std::uint16_t) {
        return static_cast<long>(8000 * std::sin(n * 0.05));
    });
    Track t = audio_track();
    t.audio()->path = source.string();
    // audio_track() describes an 8 s file. The frames and channels are changed to agree with the
    // file just written.
    t.audio()->sourceinfo->frames = 48000;
    t.audio()->sourceinfo->channels = 2;
    t.audio()->end = Duration::from_millis(500);
    AudioForm f({t});
    // Runs the engine's own bounce in place of a canned result.
    f.job = [](const bounce::BounceRequest& q) { return bounce::bounce_track(q); };
    f.click("Bounce to FLAC");
    alert_respond(f.alert.lens(), AlertChoice::Confirm);
    // Real rendering takes longer than a canned job, hence the higher step limit.
    f.settle_until([&] { return f.alert.peek().open && !f.alert.peek().busy; }, 20000);
    EXPECT_EQ(f.alert.peek().title, "Bounce finished") << f.alert.peek().message;
    EXPECT_EQ(f.alert.peek().message, "tone bounced 1.flac");
    const auto bounced = folder.path() / "tone bounced 1.flac";
    EXPECT_TRUE(std::filesystem::exists(bounced));
    EXPECT_EQ(f.audio().path, bounced.string());
    EXPECT_EQ(f.audio().end, Duration{});
    ASSERT_TRUE(f.audio().sourceinfo);
    // 500 ms at 48 kHz are 24000 frames, half of the source, so the trim was rendered into the
    // file.
    EXPECT_EQ(f.audio().sourceinfo->frames, 24000u);
    EXPECT_NE(f.audio().checksum, 0u);
}

}  // namespace
