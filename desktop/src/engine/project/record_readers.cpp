// Readers of the cue, equaliser, output, tag, group, settings and device records.
#include "engine/project/record_readers.hpp"

#include "engine/project/record_walk.hpp"
#include "engine/project/value_forms.hpp"

namespace tolvane::engine::project {
namespace {

using detail::field_id;
using detail::Seen;

constexpr std::array<std::string_view, 25> cue_keys{
    "@id",        "@name",       "@number",       "@loop",          "@loopcrossfade",   "@loopcrossfadeout",
    "@trackcrossfade", "@randomize", "@shuffleafterplay", "@locked", "@pinned",         "@autostart",
    "@text",      "@group",      "@starttime",    "@endtime",       "@autostop",        "@autorearm",
    "@tcrunsource", "@tcrunstart", "@tcpreroll",  "@tctriggersource", "@tctriggertime", "tracks",
    "@finished"};

ReadResult<void> read_cue_value(Cue& cue, std::size_t field, XmlValue v) {
    switch (field) {
        case 0: PROJECT_TRY_ASSIGN(cue.id, read_text(v)); break;
        case 1: PROJECT_TRY_ASSIGN(cue.name, read_text(v)); break;
        case 2: PROJECT_TRY_ASSIGN(cue.number, read_u32(v)); break;
        case 3: PROJECT_TRY_ASSIGN(cue.loop, read_bool(v)); break;
        case 4: PROJECT_TRY_ASSIGN(cue.loopcrossfade, read_duration(v)); break;
        case 5: PROJECT_TRY_ASSIGN(cue.loopcrossfadeout, read_bool(v)); break;
        case 6: PROJECT_TRY_ASSIGN(cue.trackcrossfade, read_duration(v)); break;
        case 7: PROJECT_TRY_ASSIGN(cue.randomize, read_bool(v)); break;
        case 8: PROJECT_TRY_ASSIGN(cue.shuffleafterplay, read_bool(v)); break;
        case 9: PROJECT_TRY_ASSIGN(cue.locked, read_bool(v)); break;
        case 10: PROJECT_TRY_ASSIGN(cue.pinned, read_bool(v)); break;
        case 11: PROJECT_TRY_ASSIGN(cue.autostart, read_bool(v)); break;
        case 12: PROJECT_TRY_ASSIGN(cue.text, read_text(v)); break;
        case 13: PROJECT_TRY_ASSIGN(cue.group, read_text(v)); break;
        case 14: PROJECT_TRY_ASSIGN(cue.starttime, read_duration(v)); break;
        case 15: PROJECT_TRY_ASSIGN(cue.endtime, read_duration(v)); break;
        case 16: PROJECT_TRY_ASSIGN(cue.autostop, read_bool(v)); break;
        case 17: PROJECT_TRY_ASSIGN(cue.autorearm, read_bool(v)); break;
        case 18: PROJECT_TRY_ASSIGN(cue.tcrunsource, read_text(v)); break;
        case 19: PROJECT_TRY_ASSIGN(cue.tcrunstart, read_duration_or_zero(v)); break;
        case 20: PROJECT_TRY_ASSIGN(cue.tcpreroll, read_duration_or_zero(v)); break;
        case 21: PROJECT_TRY_ASSIGN(cue.tctriggersource, read_text(v)); break;
        case 22: PROJECT_TRY_ASSIGN(cue.tctriggertime, read_duration_or_zero(v)); break;
        case 24: PROJECT_TRY_ASSIGN(cue.finished, read_bool(v)); break;
        default: break;
    }
    return {};
}

constexpr std::array<std::string_view, 7> band_keys{"@type", "@freq", "@gain", "@q", "@enabled", "@cut", "@slope"};

constexpr std::array<std::string_view, 2> equalizer_keys{"@enabled", "band"};

constexpr std::array<std::string_view, 10> output_keys{"@id",     "@name",   "@editable", "@type",   "@mix",
                                                       "@offset", "@device", "@backup",   "@volume", "eq"};

constexpr std::array<std::string_view, 3> tag_keys{"@id", "@name", "@active"};
constexpr std::array<std::string_view, 3> group_keys{"@id", "@name", "@color"};
constexpr std::array<std::string_view, 2> settings_keys{"name", "@defaultoutput"};

constexpr std::array<std::string_view, 8> midi_device_keys{"@id",     "@name", "@kind", "@input",
                                                           "@output", "@host", "@port", "@listen"};
constexpr std::array<std::string_view, 13> timecode_source_keys{
    "@id",      "@name",    "@fps",     "@kind",      "@host",   "@device",      "@output",
    "@channel", "@control", "@freewheel", "@artnet", "@artnetiface", "@midi"};
constexpr std::array<std::string_view, 11> control_device_keys{
    "@id",   "@name", "@type",           "@ip",           "@user",   "@pass",
    "@port", "@midi_transport", "@osc_transport", "@preset", "@preset_file"};

// Walks a record made only of attribute fields: the duplicate rule, then read_value(field, value).
template <std::size_t N, class ReadValue>
ReadResult<Seen> read_attribute_record(XmlReader& reader, const XmlEvent& start,
                                       const std::array<std::string_view, N>& keys, ReadValue&& read_value) {
    Seen seen;
    PROJECT_TRY(detail::walk_attributes(reader, start, [&](std::string_view name, XmlValue value) -> ReadResult<void> {
        const auto field = field_id(keys, name, true);
        if (field == N) return {};
        if (seen.mark(field)) return core::unexpected(duplicate_field(keys[field]));
        return read_value(field, value);
    }));
    return seen;
}

}  // namespace

// ---- cues ------------------------------------------------------------------------------------------

ReadResult<Cue> read_cue_fields(XmlReader& reader, const XmlEvent& start) {
    Cue cue;
    Seen seen;
    PROJECT_TRY(detail::walk_element(
        reader, start,
        [&](std::string_view name, XmlValue value) -> ReadResult<void> {
            const auto field = field_id(cue_keys, name, true);
            if (field == cue_keys.size()) return {};
            if (seen.mark(field)) return core::unexpected(duplicate_field(cue_keys[field]));
            return read_cue_value(cue, field, value);
        },
        [&](std::string_view name, const XmlEvent& child) -> ReadResult<bool> {
            const auto field = field_id(cue_keys, name, false);
            if (field == cue_keys.size()) return false;
            if (seen.mark(field)) return core::unexpected(duplicate_field(cue_keys[field]));
            PROJECT_TRY_ASSIGN(cue.tracks, read_cue_tracks(reader, child));
            return true;
        }));
    return cue;
}

ReadResult<std::vector<Cue>> read_cue_element(XmlReader& reader, const XmlEvent& first) {
    std::vector<Cue> cues;
    // Regrowing a list of a million cues would hold it three times over at the last step.
    cues.reserve(1 + reader.count_ahead("<cue", max_project_cues));
    PROJECT_TRY(detail::read_run(
        reader, first,
        [&](const XmlEvent& start) -> ReadResult<void> {
            PROJECT_TRY_DECLARE(auto cue, read_cue_fields(reader, start));
            cues.push_back(std::move(cue));
            return {};
        },
        RecordKind::Cue));
    return cues;
}

// ---- equalisers and outputs -------------------------------------------------------------------

ReadResult<Band> read_band(XmlReader& reader, const XmlEvent& start) {
    Band band;
    PROJECT_TRY(read_attribute_record(reader, start, band_keys, [&](std::size_t field, XmlValue v) -> ReadResult<void> {
        switch (field) {
            case 0: PROJECT_TRY_ASSIGN(band.type, read_enum<BandType>(v)); break;
            case 1: PROJECT_TRY_ASSIGN(band.freq, read_f32(v)); break;
            case 2: PROJECT_TRY_ASSIGN(band.gain, read_f32(v)); break;
            case 3: PROJECT_TRY_ASSIGN(band.q, read_f32(v)); break;
            case 4: PROJECT_TRY_ASSIGN(band.enabled, read_bool(v)); break;
            case 5: PROJECT_TRY_ASSIGN(band.cut, read_enum<CutKind>(v)); break;
            case 6: PROJECT_TRY_ASSIGN(band.slope, read_u8(v)); break;
            default: break;
        }
        return {};
    }));
    return band;
}

ReadResult<Equalizer> read_equalizer(XmlReader& reader, const XmlEvent& start) {
    Equalizer eq;
    Seen seen;
    PROJECT_TRY(detail::walk_element(
        reader, start,
        [&](std::string_view name, XmlValue value) -> ReadResult<void> {
            if (field_id(equalizer_keys, name, true) != 0) return {};
            if (seen.mark(0)) return core::unexpected(duplicate_field(equalizer_keys[0]));
            PROJECT_TRY_ASSIGN(eq.enabled, read_bool(value));
            return {};
        },
        [&](std::string_view name, const XmlEvent& child) -> ReadResult<bool> {
            if (field_id(equalizer_keys, name, false) != 1) return false;
            if (seen.mark(1)) return core::unexpected(duplicate_field(equalizer_keys[1]));
            PROJECT_TRY(detail::read_run(reader, child, [&](const XmlEvent& band_start) -> ReadResult<void> {
                PROJECT_TRY_DECLARE(auto band, read_band(reader, band_start));
                eq.band.push_back(band);
                return {};
            }));
            return true;
        }));
    return eq;
}

namespace {
ReadResult<Output> read_output(XmlReader& reader, const XmlEvent& start) {
    Output output;
    Seen seen;
    PROJECT_TRY(detail::walk_element(
        reader, start,
        [&](std::string_view name, XmlValue v) -> ReadResult<void> {
            const auto field = field_id(output_keys, name, true);
            if (field == output_keys.size()) return {};
            if (seen.mark(field)) return core::unexpected(duplicate_field(output_keys[field]));
            switch (field) {
                case 0: PROJECT_TRY_ASSIGN(output.id, read_text(v)); break;
                case 1: PROJECT_TRY_ASSIGN(output.name, read_text(v)); break;
                case 2: PROJECT_TRY_ASSIGN(output.editable, read_bool(v)); break;
                case 3: PROJECT_TRY_ASSIGN(output.type, read_text(v)); break;
                case 4: PROJECT_TRY_ASSIGN(output.mix, read_enum<OutputLayout>(v)); break;
                case 5: PROJECT_TRY_ASSIGN(output.offset, read_i32(v)); break;
                case 6: PROJECT_TRY_ASSIGN(output.device, read_text(v)); break;
                case 7: PROJECT_TRY_ASSIGN(output.backup, read_text(v)); break;
                case 8: PROJECT_TRY_ASSIGN(output.volume, read_f64(v)); break;
                default: break;
            }
            return {};
        },
        [&](std::string_view name, const XmlEvent& child) -> ReadResult<bool> {
            const auto field = field_id(output_keys, name, false);
            if (field == output_keys.size()) return false;
            if (seen.mark(field)) return core::unexpected(duplicate_field(output_keys[field]));
            PROJECT_TRY_ASSIGN(output.eq, read_equalizer(reader, child));
            return true;
        }));
    if (!seen.has(0)) return core::unexpected(missing_field("@id"));
    if (!seen.has(1)) return core::unexpected(missing_field("@name"));
    return output;
}
}  // namespace

ReadResult<std::vector<Output>> read_output_element(XmlReader& reader, const XmlEvent& first) {
    std::vector<Output> outputs;
    PROJECT_TRY(detail::read_run(reader, first, [&](const XmlEvent& start) -> ReadResult<void> {
        PROJECT_TRY_DECLARE(auto output, read_output(reader, start));
        outputs.push_back(std::move(output));
        return {};
    }));
    return outputs;
}

// ---- tags, groups, settings ----------------------------------------------------------------------

ReadResult<std::vector<Tag>> read_tag_element(XmlReader& reader, const XmlEvent& first) {
    std::vector<Tag> tags;
    PROJECT_TRY(detail::read_run(reader, first, [&](const XmlEvent& start) -> ReadResult<void> {
        Tag tag;
        PROJECT_TRY_DECLARE(const auto seen, read_attribute_record(reader, start, tag_keys,
                                                                  [&](std::size_t field, XmlValue v) -> ReadResult<void> {
            switch (field) {
                case 0: PROJECT_TRY_ASSIGN(tag.id, read_text(v)); break;
                case 1: PROJECT_TRY_ASSIGN(tag.name, read_text(v)); break;
                case 2: PROJECT_TRY_ASSIGN(tag.active, read_bool(v)); break;
                default: break;
            }
            return {};
        }));
        if (!seen.has(0)) return core::unexpected(missing_field("@id"));
        tags.push_back(std::move(tag));
        return {};
    }));
    return tags;
}

ReadResult<std::vector<Group>> read_group_element(XmlReader& reader, const XmlEvent& first) {
    std::vector<Group> groups;
    PROJECT_TRY(detail::read_run(reader, first, [&](const XmlEvent& start) -> ReadResult<void> {
        Group group;
        PROJECT_TRY_DECLARE(const auto seen, read_attribute_record(reader, start, group_keys,
                                                                  [&](std::size_t field, XmlValue v) -> ReadResult<void> {
            switch (field) {
                case 0: PROJECT_TRY_ASSIGN(group.id, read_text(v)); break;
                case 1: PROJECT_TRY_ASSIGN(group.name, read_text(v)); break;
                case 2: PROJECT_TRY_ASSIGN(group.color, read_usize(v)); break;
                default: break;
            }
            return {};
        }));
        if (!seen.has(0)) return core::unexpected(missing_field("@id"));
        groups.push_back(std::move(group));
        return {};
    }));
    return groups;
}

namespace {
// The text inside an element that stands for a value: its text runs joined; child elements are
// passed over.
ReadResult<std::string> read_element_text(XmlReader& reader) {
    std::string text;
    for (;;) {
        PROJECT_TRY_DECLARE(const auto event, reader.next());
        switch (event.kind) {
            case XmlEventKind::EndTag:
            case XmlEventKind::EndOfDocument:
                return text;
            case XmlEventKind::Text: {
                PROJECT_TRY_DECLARE(const auto piece, xml_value_to_string(event.text));
                text += piece;
                break;
            }
            case XmlEventKind::StartTag:
                PROJECT_TRY(reader.skip_element());
                break;
        }
    }
}
}  // namespace

ReadResult<ProjectSettings> read_project_settings(XmlReader& reader, const XmlEvent& start) {
    ProjectSettings settings;
    Seen seen;
    PROJECT_TRY(detail::walk_element(
        reader, start,
        [&](std::string_view name, XmlValue value) -> ReadResult<void> {
            const auto field = field_id(settings_keys, name, true);
            if (field == settings_keys.size()) return {};
            if (seen.mark(field)) return core::unexpected(duplicate_field(settings_keys[field]));
            PROJECT_TRY_ASSIGN(settings.defaultoutput, read_text(value));
            return {};
        },
        [&](std::string_view name, const XmlEvent&) -> ReadResult<bool> {
            const auto field = field_id(settings_keys, name, false);
            if (field == settings_keys.size()) return false;
            if (seen.mark(field)) return core::unexpected(duplicate_field(settings_keys[field]));
            PROJECT_TRY_ASSIGN(settings.name, read_element_text(reader));
            return true;
        }));
    return settings;
}

// ---- devices as stored ---------------------------------------------------------------------------

ReadResult<std::vector<MidiDeviceRaw>> read_midi_device_element(XmlReader& reader, const XmlEvent& first) {
    std::vector<MidiDeviceRaw> devices;
    PROJECT_TRY(detail::read_run(reader, first, [&](const XmlEvent& start) -> ReadResult<void> {
        MidiDeviceRaw d;
        PROJECT_TRY_DECLARE(const auto seen, read_attribute_record(reader, start, midi_device_keys,
                                                                  [&](std::size_t field, XmlValue v) -> ReadResult<void> {
            switch (field) {
                case 0: PROJECT_TRY_ASSIGN(d.id, read_text(v)); break;
                case 1: PROJECT_TRY_ASSIGN(d.name, read_text(v)); break;
                case 2: PROJECT_TRY_ASSIGN(d.kind, read_text(v)); break;
                case 3: PROJECT_TRY_ASSIGN(d.input, read_text(v)); break;
                case 4: PROJECT_TRY_ASSIGN(d.output, read_text(v)); break;
                case 5: PROJECT_TRY_ASSIGN(d.host, read_text(v)); break;
                case 6: PROJECT_TRY_ASSIGN(d.port, read_text(v)); break;
                case 7: PROJECT_TRY_ASSIGN(d.listen, read_bool(v)); break;
                default: break;
            }
            return {};
        }));
        if (!seen.has(0)) return core::unexpected(missing_field("@id"));
        devices.push_back(std::move(d));
        return {};
    }));
    return devices;
}

ReadResult<std::vector<TimecodeSourceRaw>> read_timecode_source_element(XmlReader& reader, const XmlEvent& first) {
    std::vector<TimecodeSourceRaw> sources;
    PROJECT_TRY(detail::read_run(reader, first, [&](const XmlEvent& start) -> ReadResult<void> {
        TimecodeSourceRaw s;
        PROJECT_TRY_DECLARE(const auto seen, read_attribute_record(reader, start, timecode_source_keys,
                                                                  [&](std::size_t field, XmlValue v) -> ReadResult<void> {
            switch (field) {
                case 0: PROJECT_TRY_ASSIGN(s.id, read_text(v)); break;
                case 1: PROJECT_TRY_ASSIGN(s.name, read_text(v)); break;
                case 2: PROJECT_TRY_ASSIGN(s.fps, read_text(v)); break;
                case 3: PROJECT_TRY_ASSIGN(s.kind, read_text(v)); break;
                case 4: PROJECT_TRY_ASSIGN(s.host, read_text(v)); break;
                case 5: PROJECT_TRY_ASSIGN(s.device, read_text(v)); break;
                case 6: PROJECT_TRY_ASSIGN(s.output, read_text(v)); break;
                case 7: PROJECT_TRY_ASSIGN(s.channel, read_text(v)); break;
                case 8: PROJECT_TRY_ASSIGN(s.control, read_text(v)); break;
                case 9: PROJECT_TRY_ASSIGN(s.freewheel, read_duration_or_zero(v)); break;
                case 10: PROJECT_TRY_ASSIGN(s.artnet, read_bool(v)); break;
                case 11: PROJECT_TRY_ASSIGN(s.artnetiface, read_text(v)); break;
                case 12: PROJECT_TRY_ASSIGN(s.midi, read_text(v)); break;
                default: break;
            }
            return {};
        }));
        if (!seen.has(0)) return core::unexpected(missing_field("@id"));
        if (!seen.has(1)) return core::unexpected(missing_field("@name"));
        sources.push_back(std::move(s));
        return {};
    }));
    return sources;
}

ReadResult<std::vector<ControlDeviceRaw>> read_control_device_element(XmlReader& reader, const XmlEvent& first) {
    std::vector<ControlDeviceRaw> devices;
    PROJECT_TRY(detail::read_run(reader, first, [&](const XmlEvent& start) -> ReadResult<void> {
        ControlDeviceRaw d;
        std::array<std::string*, 11> fields{&d.id,   &d.name,           &d.type,          &d.ip,
                                            &d.user, &d.pass,           &d.port,          &d.midi_transport,
                                            &d.osc_transport, &d.preset, &d.preset_file};
        PROJECT_TRY_DECLARE(const auto seen, read_attribute_record(reader, start, control_device_keys,
                                                                  [&](std::size_t field, XmlValue v) -> ReadResult<void> {
            PROJECT_TRY_ASSIGN(*fields[field], read_text(v));
            return {};
        }));
        if (!seen.has(0)) return core::unexpected(missing_field("@id"));
        if (!seen.has(1)) return core::unexpected(missing_field("@name"));
        devices.push_back(std::move(d));
        return {};
    }));
    return devices;
}

}  // namespace tolvane::engine::project
