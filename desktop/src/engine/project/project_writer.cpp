/*
 * Turns a project held in memory into the XML text of a project file. project_to_xml first splits
 * the base folder into parts for relative paths, then passes one XmlWriter through the section
 * writers, so the order of calls is the order of the text. An element is opened, given its
 * attributes, then closed as empty or as a parent; a parent takes its children and is ended by
 * name. Attributes formats the values, and Context carries what the audio and click writers need
 * from the whole project. Track tags and equalizers leave no element when empty, while
 * project-level lists are written even without items.
 */
#include "engine/project/project_writer.hpp"

#include <algorithm>
#include <bit>

#include "core/utf8.hpp"
#include "engine/project/project_reader.hpp"
#include "engine/project/stored_command.hpp"
#include "engine/project/text_scan.hpp"
#include "engine/project/value_forms.hpp"

namespace tolvane::engine::project {
namespace {

// The format has two spellings of a boolean. This one is the usual form; the lower-case one below
// serves the osc_transport, midi_transport and artnet attributes, so the two are not
// interchangeable.
std::string_view bool_text(bool value) noexcept { return value ? "True" : "False"; }
std::string_view lower_bool_text(bool value) noexcept { return value ? "true" : "false"; }

// Attribute helpers that format into a scratch buffer and append it unescaped (the forms hold
// no character that needs escaping).
class Attributes {
public:
    // Keeps a reference, so the writer must outlive this object. Several of these may work on one
    // writer, since the only state here is the scratch text.
    explicit Attributes(XmlWriter& writer) : w_(writer) {}

    // Free text such as names and paths goes through attribute, not attribute_raw, because it may
    // hold characters that need escaping.
    void text(std::string_view name, std::string_view value) { w_.attribute(name, value); }
    void boolean(std::string_view name, bool value) { w_.attribute_raw(name, bool_text(value)); }
    void lower_boolean(std::string_view name, bool value) { w_.attribute_raw(name, lower_bool_text(value)); }
    void unsigned_number(std::string_view name, std::uint64_t value) {
        scratch_ = std::to_string(value);
        w_.attribute_raw(name, scratch_);
    }
    // Marker ids are signed in memory but stored as their unsigned 32-bit pattern: 5 is written as
    // 5, and -1 as 4294967295. Writing them with signed_number would change the stored form.
    void marker(std::string_view name, std::int32_t id) { unsigned_number(name, std::bit_cast<std::uint32_t>(id)); }
    void signed_number(std::string_view name, std::int64_t value) {
        scratch_ = std::to_string(value);
        w_.attribute_raw(name, scratch_);
    }
    void f64(std::string_view name, double value) {
        // The append functions add to what is there, so the previous value has to be cleared
        // first.
        scratch_.clear();
        append_float_text(scratch_, value);
        w_.attribute_raw(name, scratch_);
    }
    // Kept apart from f64 so that the value is handed on as a float: a float 0.1 widened to double
    // is 0.10000000149011612.
    void f32(std::string_view name, float value) {
        scratch_.clear();
        append_float_text(scratch_, value);
        w_.attribute_raw(name, scratch_);
    }
    void duration(std::string_view name, core::Duration value) {
        scratch_.clear();
        append_duration_text(scratch_, value);
        w_.attribute_raw(name, scratch_);
    }
    template <class E>
    void enumeration(std::string_view name, E value) {
        w_.attribute_raw(name, enum_name(value));
    }

    // Optional attributes: left out when they hold their empty value.
    void optional_boolean(std::string_view name, bool value) {
        // Writes True or nothing, never False, so a missing attribute stands for false.
        if (value) boolean(name, true);
    }
    void optional_duration(std::string_view name, core::Duration value) {
        if (!value.is_zero()) duration(name, value);
    }

private:
    XmlWriter& w_;
    // Reused by the number and duration helpers, and overwritten by each call: a view of it holds
    // only until the next one.
    std::string scratch_;
};

// A list element with one child element per item, each written whole by `write_item`.
template <class Items, class WriteItem>
void write_list(XmlWriter& w, std::string_view list, const Items& items, WriteItem&& write_item) {
    // The element is written even when there are no items. A caller that wants nothing at all for
    // an empty list must test for that first.
    w.open(list);
    w.close_parent();
    for (const auto& item : items) write_item(item);
    w.end(list);
}

// A list whose children are empty `item` elements, with the attributes `write_attributes` gives.
template <class Items, class WriteAttributes>
void write_empty_items(XmlWriter& w, std::string_view list, std::string_view item, const Items& items,
                       WriteAttributes&& write_attributes) {
    write_list(w, list, items, [&](const auto& each) {
        w.open(item);
        // The callback may add attributes only: the element is closed as empty straight after,
        // which leaves no place for children.
        write_attributes(each);
        w.close_empty();
    });
}

// What the track writers need beyond the track itself. It owns neither the project nor the path
// text, so both must outlive it.
struct Context {
    const Project& project;
    // Views into the base folder string given to project_to_xml. No value means that no relpath is
    // written for any track.
    std::optional<std::vector<std::string_view>> base_parts;
    // True when the base folder is the project's own folder; only then may a relpath already
    // stored in a track be written again.
    bool base_is_project_folder = false;
};

// The current name of the first output with this id wins, so a renamed output is saved under its
// new name. When no output has the id, the name stored in the track is kept. The result is a view
// into one of the two, not a copy.
std::string_view output_name_for(const Project& project, const std::string& output_id, const std::string& own) {
    for (const auto& output : project.outputs)
        if (output.id == output_id) return output.name;
    return own;
}

// The parts of `path` below the base folder joined by "/", each made valid UTF-8; none when the
// path is not below it. Walked part by part, without a list of the parts.
std::optional<std::string> path_below(const std::vector<std::string_view>& base, std::string_view path) {
    // With base parts a, b the path a/b/c/d.wav gives "c/d.wav": the first two parts are matched
    // against the base and the rest are joined. The path a/x/d.wav fails at the second part.
    std::size_t matched = 0;
    std::size_t below = 0;
    bool under = true;
    std::string rel;
    for_each_path_part(path, [&](std::string_view part) {
        if (matched < base.size()) {
            // The comparison is by whole part, so a base ending in "show" does not match a folder
            // "show2". Returning false ends the walk at the first difference.
            under = part == base[matched++];
            return under;
        }
        if (below++ > 0) rel.push_back('/');
        rel.append(part);
        return true;
    });
    // A path that ends within the base, or is the base itself, never mismatches but has no part
    // below it, so the count is tested as well.
    if (!under || below == 0) return std::nullopt;
    // The separators are ASCII, so the parts are valid UTF-8 exactly when their join is.
    if (core::is_valid_utf8(rel)) return rel;
    // Second pass, for a path with invalid bytes: the join is built again with each part converted
    // by itself. The base parts are only counted here, as the first pass has already matched them.
    rel.clear();
    below = 0;
    matched = 0;
    for_each_path_part(path, [&](std::string_view part) {
        if (matched++ < base.size()) return true;
        if (below++ > 0) rel.push_back('/');
        rel += lossy_utf8(part);
        return true;
    });
    return rel;
}

// A path computed from the base folder comes first. A file outside that folder keeps its stored
// relpath, but only if the base is the project folder; for another base the attribute is left out.
std::optional<std::string> relative_path(const Context& context, const AudioTrack& audio) {
    if (!context.base_parts) return std::nullopt;
    if (auto rel = path_below(*context.base_parts, audio.path)) return rel;
    if (!audio.relpath.empty() && context.base_is_project_folder) return audio.relpath;
    return std::nullopt;
}

// The project name is not written: read_project_file takes it from the file name.
void write_settings(XmlWriter& w, const ProjectSettings& settings) {
    w.open("settings");
    w.attribute("defaultoutput", settings.defaultoutput);
    w.close_empty();
}

void write_tags(XmlWriter& w, const std::vector<Tag>& tags) {
    Attributes a(w);
    write_empty_items(w, "tags", "tag", tags, [&](const Tag& tag) {
        a.text("name", tag.name);
        a.text("id", tag.id);
        a.boolean("active", tag.active);
    });
}

void write_groups(XmlWriter& w, const std::vector<Group>& groups) {
    Attributes a(w);
    write_empty_items(w, "groups", "group", groups, [&](const Group& group) {
        a.text("name", group.name);
        a.text("id", group.id);
        // Written as held. Loading masks the colour with 7, so a stored 9 comes back as 1.
        a.unsigned_number("color", group.color);
    });
}

void write_outputs(XmlWriter& w, const std::vector<Output>& outputs) {
    Attributes a(w);
    write_list(w, "outputs", outputs, [&](const Output& output) {
        w.open("output");
        a.text("name", output.name);
        a.text("id", output.id);
        a.boolean("editable", output.editable);
        a.text("type", output.type);
        a.enumeration("mix", output.mix);
        a.signed_number("offset", output.offset);
        a.text("device", output.device);
        a.text("backup", output.backup);
        a.f64("volume", output.volume);
        // The shape of the element must be chosen before it is closed. write_equalizer writes
        // nothing without bands, so such an output is closed as empty here.
        if (output.eq.band.empty()) {
            w.close_empty();
            return;
        }
        w.close_parent();
        write_equalizer(w, output.eq);
        w.end("output");
    });
}

void write_control_devices(XmlWriter& w, const std::vector<ControlDevice>& devices) {
    Attributes a(w);
    write_empty_items(w, "control_devices", "control_device", devices, [&](const ControlDevice& device) {
        a.text("id", device.id);
        a.text("name", device.name);
        // The type attribute names the kind, and the attributes after it differ from kind to kind.
        // DeviceNone has the type alone.
        std::visit(
            [&](const auto& kind) {
                using K = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<K, DeviceNone>) {
                    a.text("type", "None");
                } else if constexpr (std::is_same_v<K, DeviceGrandMA2>) {
                    a.text("type", "GrandMA2");
                    a.text("ip", kind.ip);
                    a.text("user", kind.user);
                    a.text("pass", kind.pass);
                } else if constexpr (std::is_same_v<K, DeviceGrandMA3>) {
                    a.text("type", "GrandMA3");
                    a.text("ip", kind.ip);
                    // This port is held as text and goes through escaping, unlike the numeric port
                    // of a MIDI device.
                    a.text("port", kind.port);
                } else if constexpr (std::is_same_v<K, DeviceBehringerWing>) {
                    a.text("type", "BehringerWing");
                    a.text("ip", kind.ip);
                    a.lower_boolean("osc_transport", kind.osc_transport);
                } else if constexpr (std::is_same_v<K, DeviceAllenHeathSQ>) {
                    a.text("type", "AllenHeathSQ");
                    a.text("ip", kind.ip);
                    a.lower_boolean("midi_transport", kind.midi_transport);
                } else {
                    // The last branch takes every kind not matched above, so a new kind of device
                    // needs its own branch before this one.
                    a.text("type", "ResolumeArena");
                    a.text("ip", kind.ip);
                    a.text("port", kind.port);
                    a.text("preset", kind.preset == ConsoleModel::DigicoS ? "DigicoS" : "None");
                    if (!kind.preset_file.empty()) a.text("preset_file", kind.preset_file);
                }
            },
            device.kind);
    });
}

std::string_view frame_rate_text(FrameRate fps) noexcept {
    switch (fps) {
        case FrameRate::Fps24: return "24";
        case FrameRate::Fps25: return "25";
        case FrameRate::Fps2997Df: return "29.97 DF";
        case FrameRate::Fps30: return "30";
    }
    // Reached only by a value outside the four listed rates. The switch has no default, which lets
    // a compiler warn when a new rate is not handled.
    return "25";
}

void write_timecodes(XmlWriter& w, const std::vector<TimecodeSource>& sources) {
    Attributes a(w);
    write_empty_items(w, "timecodes", "timecode", sources, [&](const TimecodeSource& s) {
        a.text("id", s.id);
        a.text("name", s.name);
        a.text("fps", frame_rate_text(s.fps));
        a.text("kind", s.kind == TimecodeKind::Input ? "Input" : "Output");
        a.text("host", s.host);
        a.text("device", s.device);
        a.text("output", s.output);
        a.unsigned_number("channel", s.channel);
        // The stored text has a space in it. Any control value other than CueTriggered is written
        // as "Remote".
        a.text("control", s.control == TimecodeControl::CueTriggered ? "Cue Triggered" : "Remote");
        a.duration("freewheel", s.freewheel);
        a.lower_boolean("artnet", s.artnet);
        a.text("artnetiface", s.artnetiface);
        if (!s.midi.empty()) a.text("midi", s.midi);
    });
}

void write_midi_devices(XmlWriter& w, const std::vector<MidiDevice>& devices) {
    Attributes a(w);
    write_empty_items(w, "mididevices", "mididevice", devices, [&](const MidiDevice& d) {
        a.text("id", d.id);
        a.text("name", d.name);
        a.text("kind", d.kind == MidiDeviceKind::Network ? "Network" : "Port");
        a.text("input", d.input);
        a.text("output", d.output);
        a.text("host", d.host);
        a.unsigned_number("port", d.port);
        a.boolean("listen", d.listen);
    });
}

// name, [autoname], id, trigger, delay, marker
void write_common(Attributes& a, const Track& track, bool with_autoname) {
    a.text("name", track.name);
    if (with_autoname) a.optional_boolean("autoname", track.autoname);
    a.text("id", track.id);
    a.enumeration("trigger", track.trigger);
    a.duration("delay", track.delay);
    a.marker("marker", track.marker);
}

// Closes a track element that has no children other than its tag conditions.
void finish_with_tags(XmlWriter& w, const Track& track, std::string_view element) {
    // The element name must be the one the caller opened, since it is used to end the element when
    // there are tags.
    if (track.tags.empty()) {
        w.close_empty();
        return;
    }
    w.close_parent();
    write_track_tags(w, track.tags);
    w.end(element);
}

void write_source_info(XmlWriter& w, Attributes& a, const SourceInfo& info) {
    w.open("sourceinfo");
    a.f64("loudness", info.loudness);
    // Left out when unknown, so a missing peak differs from a peak of 0 dB. The truepeak attribute
    // on the audio element itself makes no such difference and gives 0 for both.
    if (info.truepeakdb) a.f64("truepeakdb", *info.truepeakdb);
    a.unsigned_number("channels", info.channels);
    a.unsigned_number("samplerate", info.samplerate);
    a.unsigned_number("bitdepth", info.bitdepth);
    a.text("codec", info.codec);
    a.unsigned_number("filesize", info.filesize);
    a.unsigned_number("frames", info.frames);
    a.duration("soundstart", info.soundstart);
    a.duration("soundend", info.soundend);
    if (info.bpm) a.f64("bpm", *info.bpm);
    if (info.key) a.text("key", *info.key);
    w.close_empty();
}

void write_audio_track(XmlWriter& w, const Context& context, const Track& track, const AudioTrack& audio) {
    Attributes a(w);
    w.open("audio");
    write_common(a, track, false);
    // Attributes has no form for a checksum, so it is formatted into a string of its own and
    // appended raw.
    std::string checksum;
    append_checksum_text(checksum, audio.checksum);
    w.attribute_raw("checksum", checksum);
    a.text("path", audio.path);
    if (const auto rel = relative_path(context, audio)) a.text("relpath", *rel);
    a.text("output", audio.output);
    a.text("outputname", output_name_for(context.project, audio.output, audio.outputname));
    // Loudness and true peak repeat what the sourceinfo child holds; without source information
    // both are 0.
    a.f64("loudness", audio.sourceinfo ? audio.sourceinfo->loudness : 0.0);
    a.f64("truepeak", audio.sourceinfo && audio.sourceinfo->truepeakdb ? *audio.sourceinfo->truepeakdb : 0.0);
    a.f64("volume", audio.volume);
    a.duration("start", audio.start);
    a.duration("end", audio.end);
    a.duration("fadein", audio.fadein);
    a.duration("fadeout", audio.fadeout);
    a.enumeration("fadeincurve", audio.fadeincurve);
    a.enumeration("fadeoutcurve", audio.fadeoutcurve);
    a.marker("syncmarker", audio.syncmarker);
    // Holds the id of a track in the same cue; when the reader replaces a repeated track id, it
    // updates this reference too.
    a.text("syncclick", audio.syncclick);
    a.unsigned_number("syncbeats", audio.syncbeats);
    a.signed_number("syncoffset", audio.syncoffset);
    // Must name every child written below. A child missing from this test would be lost whenever
    // it is the only one, because the element would already be closed as empty.
    const bool has_children = !track.tags.empty() || !audio.envelope.empty() || !audio.markers.empty() ||
                              !audio.eq.band.empty() || audio.sourceinfo.has_value();
    if (!has_children) {
        w.close_empty();
        return;
    }
    w.close_parent();
    write_track_tags(w, track.tags);
    // Tested here because write_empty_items would otherwise leave an empty envelope element; the
    // same goes for the markers. Tags and equalizer make this test themselves.
    if (!audio.envelope.empty()) {
        write_empty_items(w, "envelope", "point", audio.envelope, [&](const auto& point) {
            a.f32("position", point.position);
            a.f32("db", point.db);
        });
    }
    if (!audio.markers.empty()) {
        write_empty_items(w, "markers", "marker", audio.markers, [&](const auto& marker) {
            a.marker("id", marker.id);
            a.duration("position", marker.position);
        });
    }
    write_equalizer(w, audio.eq);
    if (audio.sourceinfo) write_source_info(w, a, *audio.sourceinfo);
    w.end("audio");
}

void write_control_track(XmlWriter& w, const Track& track, const ControlTrack& control) {
    Attributes a(w);
    w.open("control");
    write_common(a, track, true);
    a.text("device", control.device);
    // A command without a stored form leaves out all cmd_ attributes, and the track keeps its
    // device. With one, family and type are always written and each value only if present.
    if (const auto stored = stored_command(control.command)) {
        a.text("cmd_family", stored->family);
        a.text("cmd_type", stored->type);
        if (stored->value) a.text("cmd_value", *stored->value);
        if (stored->value2) a.text("cmd_value2", *stored->value2);
        if (stored->duration) a.duration("cmd_duration", *stored->duration);
    }
    finish_with_tags(w, track, "control");
}

void write_go_track(XmlWriter& w, const Track& track, const GoTrack& go) {
    Attributes a(w);
    w.open("go");
    write_common(a, track, true);
    a.enumeration("mode", go.mode);
    a.text("target", go.target);
    // Both overrides are written even at zero, unlike the optional durations of a cue.
    a.duration("fadeoverride", go.fadeoverride);
    a.duration("startoverride", go.startoverride);
    a.enumeration("fadecurve", go.fadecurve);
    finish_with_tags(w, track, "go");
}

void write_click_track(XmlWriter& w, const Context& context, const Track& track, const ClickTrack& click) {
    Attributes a(w);
    w.open("click");
    write_common(a, track, false);
    a.text("output", click.output);
    a.text("outputname", output_name_for(context.project, click.output, click.outputname));
    a.f64("volume", click.volume);
    a.f64("bpm", click.bpm);
    a.duration("length", click.length);
    a.unsigned_number("beats", click.beats);
    a.marker("endmarker", click.endmarker);
    a.unsigned_number("beatsperbar", click.beatsperbar);
    a.enumeration("preset", click.preset);
    a.f64("pitch", click.pitch);
    a.f64("accentpitch", click.accentpitch);
    finish_with_tags(w, track, "click");
}

void write_cue(XmlWriter& w, const Context& context, const Cue& cue) {
    Attributes a(w);
    w.open("cue");
    a.text("name", cue.name);
    a.text("id", cue.id);
    a.unsigned_number("number", cue.number);
    a.boolean("loop", cue.loop);
    // The optional forms leave out zero and false, so a plain cue stays short; the other
    // attributes are written whatever their value.
    a.optional_duration("loopcrossfade", cue.loopcrossfade);
    a.optional_boolean("loopcrossfadeout", cue.loopcrossfadeout);
    a.optional_duration("trackcrossfade", cue.trackcrossfade);
    a.boolean("randomize", cue.randomize);
    a.optional_boolean("shuffleafterplay", cue.shuffleafterplay);
    a.boolean("locked", cue.locked);
    a.optional_boolean("pinned", cue.pinned);
    a.boolean("autostart", cue.autostart);
    a.optional_boolean("finished", cue.finished);
    a.duration("starttime", cue.starttime);
    a.duration("endtime", cue.endtime);
    a.optional_boolean("autostop", cue.autostop);
    a.optional_boolean("autorearm", cue.autorearm);
    a.text("text", cue.text);
    a.text("group", cue.group);
    // The run start and preroll are tied to their source: without one they are not written, even
    // if they hold a time. The trigger time below follows the same rule.
    if (!cue.tcrunsource.empty()) {
        a.text("tcrunsource", cue.tcrunsource);
        a.duration("tcrunstart", cue.tcrunstart);
        a.optional_duration("tcpreroll", cue.tcpreroll);
    }
    if (!cue.tctriggersource.empty()) {
        a.text("tctriggersource", cue.tctriggersource);
        a.duration("tctriggertime", cue.tctriggertime);
    }
    // A cue is always a parent, since its tracks element is written even when it has no tracks.
    w.close_parent();
    write_list(w, "tracks", cue.tracks, [&](const Track& track) {
        std::visit(
            [&](const auto& kind) {
                using K = std::decay_t<decltype(kind)>;
                // Picks the writer by the type held in the variant. The last branch takes what is
                // left, which is the click track, so a new kind of track needs a branch before it.
                if constexpr (std::is_same_v<K, AudioTrack>) write_audio_track(w, context, track, kind);
                else if constexpr (std::is_same_v<K, ControlTrack>) write_control_track(w, track, kind);
                else if constexpr (std::is_same_v<K, GoTrack>) write_go_track(w, track, kind);
                else write_click_track(w, context, track, kind);
            },
            track.kind);
    });
    w.end("cue");
}

// Room for the whole text, so that it is not grown step by step: each step copies what was
// written into a fresh block, and on a large show the fresh pages cost more than the writing.
// Generous for a plain track; a show of long envelopes grows once or twice from here. Never more
// than the largest file the desk saves and reads back.
std::size_t estimated_text_size(const Project& project) {
    std::size_t tracks = 0;
    for (const auto& cue : project.cues) tracks += cue.tracks.size();
    // For 100 cues with 2000 tracks in all this gives 65536 + 25600 + 1536000 = 1627136 bytes. The
    // cap limits only this first reservation, not the length of the text.
    return std::min((std::size_t{1} << 16) + project.cues.size() * 256 + tracks * 768, max_project_file_size);
}

}  // namespace

// The parts are views into the given path, so its text must stay alive and unchanged while they
// are used.
std::vector<std::string_view> path_parts(std::string_view path) {
    std::vector<std::string_view> parts;
    for_each_path_part(path, [&](std::string_view part) {
        parts.push_back(part);
        return true;
    });
    return parts;
}

void write_track_tags(XmlWriter& w, const std::vector<TrackTag>& tags) {
    // A track without tags gets no tags element, whereas the project's own tag list is written
    // even when empty.
    if (tags.empty()) return;
    write_empty_items(w, "tags", "tag", tags, [&](const TrackTag& tag) {
        w.attribute("id", tag.id);
        w.attribute_raw("requiresactive", bool_text(tag.requiresactive));
    });
}

void write_equalizer(XmlWriter& w, const Equalizer& eq) {
    // Without bands nothing is written, not even the enabled flag. An equalizer that is switched
    // off but has bands is written in full, so its settings survive a save.
    if (eq.band.empty()) return;
    Attributes a(w);
    w.open("eq");
    a.boolean("enabled", eq.enabled);
    w.close_parent();
    for (const auto& band : eq.band) {
        w.open("band");
        a.enumeration("type", band.type);
        a.f32("freq", band.freq);
        a.f32("gain", band.gain);
        a.f32("q", band.q);
        a.boolean("enabled", band.enabled);
        a.enumeration("cut", band.cut);
        a.unsigned_number("slope", band.slope);
        w.close_empty();
    }
    w.end("eq");
}

std::string project_to_xml(const Project& project, const std::optional<std::string>& base_folder) {
    Context context{project, std::nullopt, false};
    if (base_folder) {
        // The views stay good because the caller's base folder string outlives this call.
        context.base_parts = path_parts(*base_folder);
        context.base_is_project_folder = *context.base_parts == path_parts(project.project_folder);
    }
    XmlWriter w(estimated_text_size(project));
    w.open("project");
    // The version written is always the writer's own; the one read into the project is not carried
    // over.
    w.attribute_raw("version", writer_version);
    w.attribute_raw("versiondisplay", writer_version_display);
    w.close_parent();
    write_settings(w, project.settings);
    write_tags(w, project.tags);
    write_groups(w, project.groups);
    write_outputs(w, project.outputs);
    write_control_devices(w, project.control_devices);
    write_timecodes(w, project.timecodes);
    write_midi_devices(w, project.mididevices);
    write_list(w, "cues", project.cues, [&](const Cue& cue) { write_cue(w, context, cue); });
    w.end("project");
    // Moves the finished text out, so the writer must not be used after this.
    return std::move(w).take();
}

}  // namespace tolvane::engine::project
