// Readers of the cue, equaliser, output, tag, group, settings and device records.
#include "engine/project/record_readers.hpp"

#include <algorithm>
#include <iterator>

#include "engine/project/record_walk.hpp"
#include "engine/project/track_conversion.hpp"
#include "engine/project/value_forms.hpp"

namespace tolvane::engine::project {
namespace {

// The record walk's vocabulary (attribute, element, field_table, read_fields, ...).
using namespace detail;

// Each entry ties a key of the file to a member of Cue and to the function that reads its text;
// read_cue_fields hands the table to read_fields. An attribute that the file leaves out never
// reaches its reader, so the member keeps the default of a fresh Cue. Most times use
// read_duration, but tcrunstart, tcpreroll and tctriggertime use read_duration_or_zero: keep each
// entry's reader when reordering them.
constexpr auto cue_fields = field_table(
    attribute<&Cue::id, read_text>("@id"), attribute<&Cue::name, read_text>("@name"),
    attribute<&Cue::number, read_u32>("@number"), attribute<&Cue::loop, read_bool>("@loop"),
    attribute<&Cue::loopcrossfade, read_duration>("@loopcrossfade"),
    attribute<&Cue::loopcrossfadeout, read_bool>("@loopcrossfadeout"),
    attribute<&Cue::trackcrossfade, read_duration>("@trackcrossfade"),
    attribute<&Cue::randomize, read_bool>("@randomize"),
    attribute<&Cue::shuffleafterplay, read_bool>("@shuffleafterplay"), attribute<&Cue::locked, read_bool>("@locked"),
    attribute<&Cue::pinned, read_bool>("@pinned"), attribute<&Cue::autostart, read_bool>("@autostart"),
    attribute<&Cue::text, read_text>("@text"), attribute<&Cue::group, read_text>("@group"),
    attribute<&Cue::starttime, read_duration>("@starttime"), attribute<&Cue::endtime, read_duration>("@endtime"),
    attribute<&Cue::autostop, read_bool>("@autostop"), attribute<&Cue::autorearm, read_bool>("@autorearm"),
    attribute<&Cue::tcrunsource, read_text>("@tcrunsource"),
    attribute<&Cue::tcrunstart, read_duration_or_zero>("@tcrunstart"),
    attribute<&Cue::tcpreroll, read_duration_or_zero>("@tcpreroll"),
    attribute<&Cue::tctriggersource, read_text>("@tctriggersource"),
    attribute<&Cue::tctriggertime, read_duration_or_zero>("@tctriggertime"),
    element<&Cue::tracks, read_cue_tracks>("tracks"), attribute<&Cue::finished, read_bool>("@finished"));

// No band attribute is required: whatever the element leaves out stays as a default-made Band has
// it.
constexpr auto band_fields = field_table(
    attribute<&Band::type, read_enum<BandType>>("@type"), attribute<&Band::freq, read_f32>("@freq"),
    attribute<&Band::gain, read_f32>("@gain"), attribute<&Band::q, read_f32>("@q"),
    attribute<&Band::enabled, read_bool>("@enabled"), attribute<&Band::cut, read_enum<CutKind>>("@cut"),
    attribute<&Band::slope, read_u8>("@slope"));

// Called once for an equaliser, with the first `band` element, and takes the whole run of them. A
// `band` that comes after some other child has ended the run counts as a second use of the same
// field and fails as a duplicate.
ReadResult<void> read_bands(Equalizer& eq, XmlReader& reader, const XmlEvent& first) {
    detail::Gathered<Band> bands;
    // The bands gather outside `eq`, so a failure in the middle of the run returns before
    // `eq.band` is touched.
    PROJECT_TRY(detail::read_run(reader, first, [&](const XmlEvent& start) -> ReadResult<void> {
        PROJECT_TRY_DECLARE(auto band, read_band(reader, start));
        bands.push_back(band);
        return {};
    }));
    eq.band = bands.take();
    return {};
}

// The `band` entry names the record type instead of a member, so read_bands receives the whole
// Equalizer and stores its result itself. An entry such as Cue's `tracks` names the member, and
// its reader returns the value.
constexpr auto equalizer_fields =
    field_table(attribute<&Equalizer::enabled, read_bool>("@enabled"), element<Equalizer>("band", read_bands));

// Only `@id` and `@name` must be present, which read_output_element checks after the walk. The
// volume is not brought within limits on this path, unlike the values of a cue in read_cue_fields.
constexpr auto output_fields = field_table(
    attribute<&Output::id, read_text>("@id"), attribute<&Output::name, read_text>("@name"),
    attribute<&Output::editable, read_bool>("@editable"), attribute<&Output::type, read_text>("@type"),
    attribute<&Output::mix, read_enum<OutputLayout>>("@mix"), attribute<&Output::offset, read_i32>("@offset"),
    attribute<&Output::device, read_text>("@device"), attribute<&Output::backup, read_text>("@backup"),
    attribute<&Output::volume, read_f64>("@volume"), element<&Output::eq, read_equalizer>("eq"));

// A tag needs only its id; a missing name or active flag leaves the default.
constexpr auto tag_fields = field_table(attribute<&Tag::id, read_text>("@id"), attribute<&Tag::name, read_text>("@name"),
                                        attribute<&Tag::active, read_bool>("@active"));
constexpr auto group_fields =
    field_table(attribute<&Group::id, read_text>("@id"), attribute<&Group::name, read_text>("@name"),
                attribute<&Group::color, read_usize>("@color"));

// The text inside an element that stands for a value: its text runs joined; child elements are
// passed over.
ReadResult<std::string> read_element_text(XmlReader& reader) {
    // Text can arrive in several pieces, since a child element splits it: `A<b>x</b>B` gives "AB".
    std::string text;
    for (;;) {
        PROJECT_TRY_DECLARE(const auto& event, reader.next());
        switch (event.kind) {
            case XmlEventKind::EndTag:
            // An end tag seen here is the element's own, because the children are skipped whole
            // below. An element with no text returns the empty string.
            case XmlEventKind::EndOfDocument:
                return text;
            case XmlEventKind::Text: {
                // Each piece is converted on its own before it is joined, and a piece that does
                // not convert ends the read.
                PROJECT_TRY_DECLARE(const auto piece, xml_value_to_string(event.text));
                text += piece;
                break;
            }
            case XmlEventKind::StartTag:
                // This must consume the child to its end tag; otherwise the child's text would be
                // joined in and its end tag would end the loop too early.
                PROJECT_TRY(reader.skip_element());
                break;
        }
    }
}

// The start tag is not used, so attributes on the `name` element have no effect. The parameter is
// there because a table's element readers are called with it.
ReadResult<void> read_settings_name(ProjectSettings& settings, XmlReader& reader, const XmlEvent&) {
    PROJECT_TRY_ASSIGN(settings.name, read_element_text(reader));
    return {};
}

// The name is a child element while the default output is an attribute, so the two keys differ in
// form: "name" against "@defaultoutput".
constexpr auto settings_fields = field_table(element<ProjectSettings>("name", read_settings_name),
                                             attribute<&ProjectSettings::defaultoutput, read_text>("@defaultoutput"));

// The port is read as text, so one that is not a number does not fail here; only `listen` is read
// as something other than text.
constexpr auto midi_device_fields = field_table(
    attribute<&MidiDeviceRaw::id, read_text>("@id"), attribute<&MidiDeviceRaw::name, read_text>("@name"),
    attribute<&MidiDeviceRaw::kind, read_text>("@kind"), attribute<&MidiDeviceRaw::input, read_text>("@input"),
    attribute<&MidiDeviceRaw::output, read_text>("@output"), attribute<&MidiDeviceRaw::host, read_text>("@host"),
    attribute<&MidiDeviceRaw::port, read_text>("@port"), attribute<&MidiDeviceRaw::listen, read_bool>("@listen"));

// A missing `@freewheel` leaves the one second that TimecodeSourceRaw starts with, since its
// reader is never called.
constexpr auto timecode_source_fields = field_table(
    attribute<&TimecodeSourceRaw::id, read_text>("@id"), attribute<&TimecodeSourceRaw::name, read_text>("@name"),
    attribute<&TimecodeSourceRaw::fps, read_text>("@fps"), attribute<&TimecodeSourceRaw::kind, read_text>("@kind"),
    attribute<&TimecodeSourceRaw::host, read_text>("@host"), attribute<&TimecodeSourceRaw::device, read_text>("@device"),
    attribute<&TimecodeSourceRaw::output, read_text>("@output"),
    attribute<&TimecodeSourceRaw::channel, read_text>("@channel"),
    attribute<&TimecodeSourceRaw::control, read_text>("@control"),
    attribute<&TimecodeSourceRaw::freewheel, read_duration_or_zero>("@freewheel"),
    attribute<&TimecodeSourceRaw::artnet, read_bool>("@artnet"),
    attribute<&TimecodeSourceRaw::artnetiface, read_text>("@artnetiface"),
    attribute<&TimecodeSourceRaw::midi, read_text>("@midi"));

// All of these are plain text, so a type or port that nothing knows is not refused at this point;
// it is left to the conversion of the record.
constexpr auto control_device_fields = field_table(
    attribute<&ControlDeviceRaw::id, read_text>("@id"), attribute<&ControlDeviceRaw::name, read_text>("@name"),
    attribute<&ControlDeviceRaw::type, read_text>("@type"), attribute<&ControlDeviceRaw::ip, read_text>("@ip"),
    attribute<&ControlDeviceRaw::user, read_text>("@user"), attribute<&ControlDeviceRaw::pass, read_text>("@pass"),
    attribute<&ControlDeviceRaw::port, read_text>("@port"),
    attribute<&ControlDeviceRaw::midi_transport, read_text>("@midi_transport"),
    attribute<&ControlDeviceRaw::osc_transport, read_text>("@osc_transport"),
    attribute<&ControlDeviceRaw::preset, read_text>("@preset"),
    attribute<&ControlDeviceRaw::preset_file, read_text>("@preset_file"));

// Reads each element of the run that starts at `first` as a record of the table `Fields`; `required`
// names the fields every element must have.
template <const auto& Fields, class Record = detail::table_record<Fields>>
ReadResult<std::vector<Record>> read_record_run(XmlReader& reader, const XmlEvent& first,
                                                std::initializer_list<detail::FieldKey> required) {
    // Local until the whole run has been read: one bad element returns the error and drops the
    // records before it.
    std::vector<Record> records;
    PROJECT_TRY(detail::read_run(reader, first, [&](const XmlEvent& start) -> ReadResult<void> {
        // A new record for each element, so that an attribute missing from this one shows the
        // default and not the value of the element before.
        Record record;
        PROJECT_TRY_DECLARE(const auto seen, read_fields<Fields>(reader, start, record));
        // Possible only after the walk, because a required field may be a child element and is
        // known to be missing only once the element has ended.
        PROJECT_TRY(require_fields(reader, start, seen, required));
        records.push_back(std::move(record));
        return {};
    }));
    return records;
}

}  // namespace

// ---- cues ------------------------------------------------------------------------------------------

ReadResult<void> read_cue_fields(XmlReader& reader, const XmlEvent& start, Cue& cue) {
    // The set of fields seen is dropped here and nothing is required, so a cue without an id or a
    // name passes this reader.
    PROJECT_TRY(read_fields<cue_fields>(reader, start, cue));
    // Limiting comes after the walk because it works on the values now in the cue. It changes the
    // cue in place and returns the kinds it limited, which go to the reader to be noted.
    reader.note_limited(limit_cue_values(cue));
    return {};
}

ReadResult<std::vector<Cue>> read_cue_element(XmlReader& reader, const XmlEvent& first) {
    // Cues gather in blocks, each moved once into a list of their number at the end: a list
    // regrown cue by cue would hold a million cues three times over at its last step, and
    // counting them first would read the whole list twice.
    constexpr std::size_t block_size = 256;
    std::vector<std::vector<Cue>> blocks;
    PROJECT_TRY(detail::read_run(
        reader, first,
        [&](const XmlEvent& start) -> ReadResult<void> {
            // The reserve means a block never regrows, so no cue is moved while its block fills.
            // When the outer list grows, only the block handles move, not the cues in them.
            if (blocks.empty() || blocks.back().size() == block_size) blocks.emplace_back().reserve(block_size);
            // Tells the reader the cue's index in the file, counted from 0, and must come before
            // the emplace_back below adds the cue. With one full block and 44 cues in the second,
            // it is (2 - 1) * 256 + 44 = 300. This relies on every block but the last being full.
            reader.reading_cue((blocks.size() - 1) * block_size + blocks.back().size());
            // The cue is filled in place. The reference stays valid during the call, since nothing
            // is added to the blocks until it returns.
            return read_cue_fields(reader, start, blocks.back().emplace_back());
        },
        RecordKind::Cue));
    std::size_t count = 0;
    for (const auto& block : blocks) count += block.size();
    std::vector<Cue> cues;
    // The exact count is known by now, so the list is allocated once and does not regrow during
    // the moves.
    cues.reserve(count);
    for (auto& block : blocks) {
        // Blocks are taken in the order they were filled, which keeps the cues in file order.
        std::move(block.begin(), block.end(), std::back_inserter(cues));
        block = {};
    }
    return cues;
}

// ---- equalisers and outputs -------------------------------------------------------------------

ReadResult<Band> read_band(XmlReader& reader, const XmlEvent& start) {
    Band band;
    PROJECT_TRY(read_fields<band_fields>(reader, start, band));
    return band;
}

ReadResult<Equalizer> read_equalizer(XmlReader& reader, const XmlEvent& start) {
    Equalizer eq;
    // Without a `band` child read_bands is never called, and the band list stays as a default-made
    // Equalizer has it.
    PROJECT_TRY(read_fields<equalizer_fields>(reader, start, eq));
    return eq;
}

ReadResult<std::vector<Output>> read_output_element(XmlReader& reader, const XmlEvent& first) {
    // The keys are checked in the order given, so an output that lacks both is reported for its
    // `@id`. Each key is looked up in the same table that is read, as its index has to match the
    // fields marked as seen.
    return read_record_run<output_fields>(reader, first, {field_key(output_fields, "@id"), field_key(output_fields, "@name")});
}

// ---- tags, groups, settings ----------------------------------------------------------------------

ReadResult<std::vector<Tag>> read_tag_element(XmlReader& reader, const XmlEvent& first) {
    return read_record_run<tag_fields>(reader, first, {field_key(tag_fields, "@id")});
}

ReadResult<std::vector<Group>> read_group_element(XmlReader& reader, const XmlEvent& first) {
    // As with tags, only the id is required; a group may come without a name or colour.
    return read_record_run<group_fields>(reader, first, {field_key(group_fields, "@id")});
}

ReadResult<ProjectSettings> read_project_settings(XmlReader& reader, const XmlEvent& start) {
    ProjectSettings settings;
    // Nothing is required, so an element without name or default output gives default settings
    // rather than an error.
    PROJECT_TRY(read_fields<settings_fields>(reader, start, settings));
    return settings;
}

// ---- devices as stored ---------------------------------------------------------------------------

ReadResult<std::vector<MidiDeviceRaw>> read_midi_device_element(XmlReader& reader, const XmlEvent& first) {
    // A MIDI device may lack a name, whereas the timecode sources and control devices below must
    // have one.
    return read_record_run<midi_device_fields>(reader, first, {field_key(midi_device_fields, "@id")});
}

ReadResult<std::vector<TimecodeSourceRaw>> read_timecode_source_element(XmlReader& reader, const XmlEvent& first) {
    return read_record_run<timecode_source_fields>(reader, first, {field_key(timecode_source_fields, "@id"), field_key(timecode_source_fields, "@name")});
}

ReadResult<std::vector<ControlDeviceRaw>> read_control_device_element(XmlReader& reader, const XmlEvent& first) {
    return read_record_run<control_device_fields>(reader, first, {field_key(control_device_fields, "@id"), field_key(control_device_fields, "@name")});
}

}  // namespace tolvane::engine::project
