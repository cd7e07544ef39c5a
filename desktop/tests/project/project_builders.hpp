/*
 * Builds whole projects in memory for tests that write, read and compare them. full_project is
 * fixed and picks values that are hard to store, such as markup characters, references to nothing
 * and names that no longer match; generated_project draws its values from a seeded generator,
 * inside the bounds a read leaves alone. Both finish with apply_auto_names, which has to run once
 * the cues are in the project, because names are worked out from the project's cues and devices. A
 * value that a read would repair or clamp must not be added, as the project would no longer
 * compare equal after a round trip.
 */
#pragma once
// Projects for the writer and round-trip tests: one that holds every element and attribute the
// writer can produce, and seeded random ones with every track kind.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "engine/auto_names.hpp"
#include "engine/project/project.hpp"
#include "engine/track_levels.hpp"

namespace tolvane::engine::project::testing {

// Gives every track with `autoname` the name the loader would rebuild, so reading the written
// text gives back the same project.
inline void apply_auto_names(Project& p) {
    // Each result carries a cue and a track index into the very cues passed in, so the cues must
    // not be reordered between the call and the assignment.
    for (const auto& r : refresh_auto_track_names({p.cues, p.control_devices, p.mididevices, p.timecodes}))
        p.cues[r.cue_index].tracks[r.track_index].name = r.name;
}

// The device is dev-osc whatever form the command has, so the command's form need not match the
// device's kind.
inline Track control_track(std::string id, std::string name, ControlCommand command) {
    Track t;
    t.id = std::move(id);
    t.name = std::move(name);
    t.kind = ControlTrack{"dev-osc", std::move(command)};
    return t;
}

// Ids tie the parts together: the cue refers to group-1, tc-1 and tc-2, its tracks to tags,
// outputs and cue-2. Renaming one of them means changing its references too.
inline Project full_project() {
    Project p;
    p.settings.defaultoutput = "out-1";
    // Ampersands, angle brackets and, in the group below, quotes have to be escaped in XML, so a
    // name that comes back changed shows an escaping error.
    p.tags = {{"tag-1", "Rain & <wind>", true}, {"tag-2", "Dry", false}};
    p.groups = {{"group-1", "Act \"One\"", 5}};

    Output main;
    main.id = "out-1";
    main.name = "Main";
    main.editable = true;
    main.type = "WASAPI";
    main.mix = OutputLayout::Mono;
    main.offset = -2;
    main.device = "wasapi:{0.0.0.00000000}.{abc}";
    main.backup = "wasapi:backup";
    main.volume = 0.75;
    // The equaliser is off yet has bands, so a writer that skipped the bands of a disabled one
    // would lose them.
    main.eq.enabled = false;
    main.eq.band = {{BandType::LowCut, 80.0f, 0.0f, 0.7f, true, CutKind::LinkwitzRiley, 24},
                    {BandType::Peak, 1000.0f, -3.5f, 1.0f, false, CutKind::Butterworth, 12}};
    Output link;
    link.id = "out-2";
    link.name = "Link";
    link.type = "Orrin Link";
    p.outputs = {main, link};

    p.control_devices = {
        {"dev-none", "Nothing", DeviceNone{}},
        {"dev-ma2", "MA2", DeviceGrandMA2{"127.0.0.2", "operator", "se&cret"}},
        {"dev-ma3", "MA3", DeviceGrandMA3{"127.0.0.3", "8000"}},
        {"dev-wing", "Wing", DeviceBehringerWing{"127.0.0.4", true}},
        {"dev-sq", "SQ", DeviceAllenHeathSQ{"127.0.0.5", false}},
        {"dev-osc", "Desk", DeviceOSC{"127.0.0.6", "7000", ConsoleModel::DigicoS, "presets/desk.txt"}},
    };

    p.timecodes = {
        {.id = "tc-1",
         .name = "LTC out",
         .fps = FrameRate::Fps2997Df,
         .kind = TimecodeKind::Output,
         .device = "wasapi:ltc",
         .output = "out-2",
         .channel = 3,
         .control = TimecodeControl::CueTriggered,
         .freewheel = {2, 500'000'000},
         .artnet = true,
         .artnetiface = "lo",
         .midi = "midi-1"},
        {.id = "tc-2",
         .name = "MTC in",
         .fps = FrameRate::Fps24,
         .kind = TimecodeKind::Input,
         .host = "localhost",
         .control = TimecodeControl::Remote},
    };

    p.mididevices = {{"midi-1", "Session", MidiDeviceKind::Network, "", "", "127.0.0.20", 5004, true},
                     {"midi-2", "Keys", MidiDeviceKind::Port, "Keys In", "Keys Out", "", 5008, false}};

    // Durations are pairs of seconds and nanoseconds. The start time is 19 * 3600 + 30 * 60 =
    // 70200 s, or 19:30, and the end time is 20:00; the loop crossfade {1, 500'000'000} is 1.5 s.
    Cue full{.id = "cue-1",
             .name = "Opening & \"overture\"",
             .number = 10,
             .loop = true,
             .loopcrossfade = {1, 500'000'000},
             .loopcrossfadeout = true,
             .trackcrossfade = {0, 250'000'000},
             .randomize = true,
             .shuffleafterplay = true,
             .locked = true,
             .pinned = true,
             .autostart = true,
             .text = "Line one\nLine two\twith a tab & 'quotes'",
             .group = "group-1",
             .starttime = {3600 * 19 + 30 * 60, 0},
             .endtime = {3600 * 20, 0},
             .autostop = true,
             .autorearm = true,
             .tcrunsource = "tc-1",
             .tcrunstart = {36000, 0},
             .tcpreroll = {5, 0},
             .tctriggersource = "tc-2",
             .tctriggertime = {36010, 400'000'000},
             .finished = true};

    Track audio;
    audio.id = "trk-audio";
    audio.name = "Overture";
    audio.trigger = Trigger::AtMarker;
    audio.delay = {0, 500'000'000};
    audio.marker = -1;
    audio.tags = {{"tag-1", true}, {"tag-2", false}};
    AudioTrack a;
    a.path = "/shows/demo/audio/overture.wav";
    a.relpath = "audio/overture.wav";
    a.checksum = 255;
    a.output = "out-1";
    a.outputname = "Main";
    a.volume = 0.5;
    a.start = {1, 0};
    a.end = {125, 250'000'000};
    a.fadein = {2, 0};
    // 100 ns past three seconds, a fraction that would be lost if durations were written in
    // milliseconds or microseconds.
    a.fadeout = {3, 100};
    a.fadeincurve = FadeCurve::SCurve;
    a.fadeoutcurve = FadeCurve::Exponential;
    a.syncmarker = 0;
    a.syncclick = "";
    a.syncbeats = 8;
    a.syncoffset = -250;
    // Values such as -0.1f have no exact binary form, so the text needs enough digits to read back
    // as the same float.
    a.envelope = {{0.0f, -6.0f}, {1.5f, 0.0f}, {10.25f, -0.1f}};
    a.markers = {{1, {4, 0}}, {2, {8, 500'000'000}}};
    a.eq.band = {{BandType::HighShelf, 8000.0f, 2.5f, 0.707f, true, CutKind::Butterworth, 12}};
    SourceInfo info;
    info.loudness = -14.25;
    info.truepeakdb = -1.5;
    info.channels = 2;
    info.samplerate = 48000;
    info.bitdepth = 24;
    info.codec = "pcm_s24le";
    // Agrees with the fields around it: 6'000'000 frames of 2 channels at 3 bytes make 36'000'000
    // bytes, plus a 44-byte WAV header.
    info.filesize = 36'000'044;
    info.frames = 6'000'000;
    info.soundstart = {0, 10'000'000};
    info.soundend = {124, 0};
    info.bpm = 128.5;
    info.key = "A minor";
    a.sourceinfo = info;
    // This copies the audio data, so it has to come after the last field is set; later changes to
    // the local would not reach the track.
    audio.kind = a;

    Track plain_audio;
    plain_audio.id = "trk-audio-2";
    plain_audio.name = "Rain";
    AudioTrack b;
    // A Windows path with backslashes, beside the slash-separated one of the first track.
    b.path = "C:\\Show\\rain.wav";
    // No output has this id, so the name stored on the next line is all that tells which output
    // was meant. Both must survive the round trip.
    b.output = "out-gone";
    b.outputname = "Deleted output";
    b.fadeincurve = FadeCurve::EqualPower;
    b.fadeoutcurve = FadeCurve::Linear;
    plain_audio.kind = b;

    Track go;
    go.id = "trk-go";
    // The name is left empty here and filled in by apply_auto_names at the end.
    go.autoname = true;
    go.trigger = Trigger::WithPreviousWithDelay;
    go.tags = {{"tag-1", false}};
    go.kind = GoTrack{GoAction::PlayCue, "cue-2", {1, 0}, FadeCurve::SCurve, {0, 0}};

    Track click;
    click.id = "trk-click";
    click.name = "Click";
    click.trigger = Trigger::ImmediateWithDelay;
    click.tags = {{"tag-2", true}};
    ClickTrack c;
    c.output = "out-2";
    // Output out-2 exists but is called Link, so this covers a stored name that differs from the
    // output's present one.
    c.outputname = "stale name";
    c.volume = 0.8;
    c.bpm = 132.0;
    c.length = {30, 0};
    c.beats = 16;
    c.endmarker = 2;
    c.beatsperbar = 3;
    c.preset = ClickSound::Wood;
    c.pitch = -2.0;
    c.accentpitch = 5.5;
    click.kind = c;

    full.tracks = {audio, plain_audio, go, click};

    // One control track per command form.
    Track no_command = control_track("trk-c0", "Nothing yet", {});
    // Also stands for the ActionSnapshot form, which the list of commands below therefore leaves
    // out.
    Track auto_named = control_track("trk-c1", "", ControlCommand{ControlAction{ActionSnapshot{12}}});
    auto_named.autoname = true;
    full.tracks.push_back(no_command);
    full.tracks.push_back(auto_named);
    const ControlCommand commands[] = {
        GrandMaCommand{GrandMaCustom{"Go+ Executor 1.1"}},
        GrandMaCommand{GrandMaCustomDuration{"Fader 1 At 100", "Fader 1 At 0", {2, 0}}},
        BehringerCommand{"/ch/01/mix/fader 0.75"},
        SqCommand{SqMidi{"B0 63 00"}},
        SqCommand{SqScene{300}},
        SqCommand{SqFaderCmd{MixerRoute::GroupToLr, 3, 4, " -10.5 "}},
        ControlAction{ActionCustom{"/cue/go \"A\""}},
        ControlAction{ActionNextSnapshot{}},
        ControlAction{ActionPreviousSnapshot{}},
        ControlAction{ActionFader{127, "-inf"}},
        ControlAction{ActionMute{5, true}},
        MidiCommand{MidiNoteOn{1, 60, 100}},
        MidiCommand{MidiNoteOff{2, 61}},
        MidiCommand{MidiProgramChange{16, 127}},
        MidiCommand{MidiControlChange{3, 7, 64}},
        MidiCommand{MidiCustom{"F0 7E 7F F7"}},
    };
    // trk-c0 and trk-c1 are taken above, so the 16 commands become trk-c2 to trk-c17.
    int n = 2;
    for (const auto& command : commands) {
        full.tracks.push_back(control_track("trk-c" + std::to_string(n), "Command " + std::to_string(n), command));
        ++n;
    }

    // Nearly every field keeps its default, which covers the case where there is little to write.
    // It is also the target of the go track above.
    const Cue empty{.id = "cue-2", .number = 11};
    p.cues = {full, empty};
    // Runs on the project's own copy of the cues, so it must follow the assignment; renaming
    // tracks in the local cue would come too late.
    apply_auto_names(p);
    return p;
}

// A project with `cues` cues of `tracks_per_cue` tracks of every kind in turn; values vary with
// the seed but stay within what a save and load keep unchanged.
inline Project generated_project(std::uint32_t seed, std::size_t cues, std::size_t tracks_per_cue) {
    // All draws share this one generator, so adding or moving a draw changes everything drawn
    // after it. The same seed repeats within one standard library, but uniform_real_distribution
    // may give other values in another.
    std::mt19937 rng(seed);
    // Gives 0 to n - 1; n must not be zero, as it is the divisor.
    const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    // At most 3999 s and 999'999'900 ns, so the fraction stays below a second and is a multiple of
    // 100 ns. The braces also fix the order of the two draws, which the arguments of a function
    // call would not.
    const auto duration = [&] { return core::Duration{pick(4000), pick(10'000'000) * 100}; };
    // Never zero, so a negated result is strictly below zero.
    const auto real = [&] { return std::uniform_real_distribution<double>(0.001, 4.0)(rng); };
    const auto text = [&](std::string_view prefix) {
        static constexpr std::string_view alphabet = "ab <>&\"'\n\t\xC3\xA9z";
        std::string s(prefix);
        for (std::uint32_t i = pick(6); i > 0; --i) {
            const auto c = pick(static_cast<std::uint32_t>(alphabet.size() - 1));
            // The two bytes of the accented letter must stay together to be valid UTF-8. Drawing
            // the first adds both and drawing the second adds nothing, so a text can be shorter
            // than the number of draws.
            if (alphabet[c] == '\xC3') s += "\xC3\xA9";
            else if (alphabet[c] != '\xA9') s.push_back(alphabet[c]);
        }
        return s;
    };
    Project p;
    p.outputs.resize(2);
    p.outputs[0].id = "o0";
    p.outputs[0].name = text("Out ");
    p.outputs[1].id = "o1";
    p.outputs[1].name = "Two";
    p.outputs[1].eq.band.push_back({BandType::Tilt, 440.0f, 1.5f, 2.0f, true, CutKind::Butterworth, 6});
    for (std::size_t ci = 0; ci < cues; ++ci) {
        Cue cue;
        cue.id = "c" + std::to_string(ci);
        cue.name = text("Cue ");
        cue.number = static_cast<std::uint32_t>(ci + 1);
        cue.loop = pick(2) != 0;
        cue.trackcrossfade = pick(2) ? duration() : core::Duration{};
        cue.text = text("");
        if (pick(3) == 0) {
            // The project has no timecodes, control devices or tags, so this id, like the tag and
            // device ids below, names nothing and must still be kept.
            cue.tcrunsource = "tc";
            cue.tcrunstart = duration();
            cue.tcpreroll = pick(2) ? duration() : core::Duration{};
        }
        for (std::size_t ti = 0; ti < tracks_per_cue; ++ti) {
            Track t;
            t.id = cue.id + "t" + std::to_string(ti);
            t.name = text("Track ");
            // Draws the enum values 0 to 4. The casts further down work the same way, so an
            // enumerator added beyond a bound is not drawn until the bound is raised.
            t.trigger = static_cast<Trigger>(pick(5));
            t.delay = duration();
            t.marker = static_cast<std::int32_t>(pick(4));
            if (pick(3) == 0) t.tags.push_back({"tag", pick(2) != 0});
            // The kind follows from the position, not from the seed: audio, control, go, click.
            // Fewer than four tracks per cue leave out the later kinds.
            switch (ti % 4) {
                case 0: {
                    AudioTrack a;
                    a.path = "/audio/" + std::to_string(pick(100)) + ".wav";
                    a.checksum = static_cast<std::uint32_t>(rng());
                    a.output = "o" + std::to_string(pick(2));
                    // Follows the output drawn above, so the stored name matches the output it
                    // refers to.
                    a.outputname = p.outputs[a.output == "o0" ? 0 : 1].name;
                    a.volume = real();
                    a.start = duration();
                    // An end at least 10 ms after the start, or none: the bounds a read keeps.
                    a.end = pick(4) == 0 ? core::Duration{}
                                         : a.start.saturating_add(core::Duration::from_millis(10)).saturating_add(duration());
                    a.fadeincurve = static_cast<FadeCurve>(pick(4));
                    a.fadeoutcurve = static_cast<FadeCurve>(pick(4));
                    a.syncbeats = pick(16);
                    a.syncoffset = static_cast<std::int32_t>(pick(2000)) - 1000;
                    float position = 0.0f;
                    for (std::uint32_t i = pick(4); i > 0; --i) {
                        // Each step is at least 0.001, so the positions of the envelope points
                        // strictly increase.
                        position += static_cast<float>(real());
                        a.envelope.push_back({position, static_cast<float>(-real() * 10.0)});
                    }
                    // Numbers count down, for example 2 then 1, and the times are drawn
                    // independently, so the list need not be in order of time.
                    for (std::uint32_t i = pick(3); i > 0; --i) a.markers.push_back({static_cast<std::int32_t>(i), duration()});
                    // The gain is 1 when the draw is below 2 and otherwise 2, both exact as
                    // floats.
                    if (pick(2)) a.eq.band.push_back({BandType::Peak, 100.0f, -real() > -2 ? 1.0f : 2.0f, 1.0f, true, CutKind::Butterworth, 12});
                    if (pick(2)) {
                        SourceInfo info;
                        info.loudness = -real() * 10.0;
                        // Left unset about half the time, so the volume cap below is also worked
                        // out for a file whose true peak is unknown.
                        if (pick(2)) info.truepeakdb = -real();
                        info.channels = 2;
                        info.samplerate = 44100;
                        info.codec = "flac";
                        info.frames = rng();
                        if (pick(2)) info.bpm = real() * 50.0;
                        if (pick(2)) info.key = "C";
                        a.sourceinfo = info;
                        // No louder than the file's true-peak ceiling: the bounds a read keeps.
                        a.volume = std::min(a.volume, true_peak_ceiling(info.truepeakdb));
                    }
                    // Moved in last, after the volume has been capped; the local must not be used
                    // after this.
                    t.kind = std::move(a);
                    break;
                }
                case 1: {
                    ControlTrack c;
                    c.device = "d";
                    switch (pick(4)) {
                        // Adding 1 turns the draw of 0 to 15 into channels 1 to 16. The fader and
                        // scene numbers below start from 1 in the same way.
                        case 0: c.command = MidiCommand{MidiNoteOn{static_cast<std::uint8_t>(1 + pick(16)), 60, 100}}; break;
                        case 1: c.command = ControlAction{ActionFader{static_cast<std::uint16_t>(1 + pick(127)), "-3"}}; break;
                        case 2: c.command = SqCommand{SqScene{static_cast<std::uint16_t>(1 + pick(300))}}; break;
                        // About one control track in four keeps an empty command.
                        default: break;
                    }
                    t.kind = std::move(c);
                    break;
                }
                case 2:
                    // Cue c0 exists whenever any track does, so the target is real; in the first
                    // cue the track points at its own cue.
                    t.kind = GoTrack{static_cast<GoAction>(pick(9)), "c0", duration(), static_cast<FadeCurve>(pick(4)), duration()};
                    break;
                default: {
                    ClickTrack c;
                    c.output = "o1";
                    c.outputname = "Two";
                    c.volume = real() / 4.0;  // a click is never above 0 dB
                    // Between about 60 and 220 beats per minute.
                    c.bpm = 60.0 + real() * 40.0;
                    c.length = duration();
                    c.beats = pick(32);
                    c.preset = static_cast<ClickSound>(pick(4));
                    c.pitch = real();
                    t.kind = std::move(c);
                    break;
                }
            }
            cue.tracks.push_back(std::move(t));
        }
        p.cues.push_back(std::move(cue));
    }
    apply_auto_names(p);
    return p;
}

}  // namespace tolvane::engine::project::testing
