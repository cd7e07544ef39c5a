/*
 * Fills the dropdowns for timecode sources and writes what is picked in them into the open
 * project. The option builders pair a stored value with its shown text, and the small parsers turn
 * such a value back into a rate or channel. Each setter finds its source by id at the moment of
 * the call, and those for fields of one kind also check that the source is still of that kind.
 * They return false, with the project untouched, when the source is gone or of the other kind.
 */
#include "ui/components/timecode_sources/timecode_source_edits.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "engine/auto_names.hpp"
#include "engine/project/ops/device_edits.hpp"
#include "engine/project/value_forms.hpp"
#include "engine/state/output_choices.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::timecode_sources {

using engine::FrameRate;
using engine::TimecodeKind;
using engine::TimecodeSource;

namespace {

auto sources_lens(state::AppStore& store) {
    return store.project().field(&engine::project::Project::timecodes, state::project_timecodes_step);
}

// Writes `change(source&)` into the source `id` while it is of kind `needed` (any kind when
// none); false, and nothing written, otherwise.
template <class F>
bool edit_source(state::AppStore& store, std::string_view id, std::optional<TimecodeKind> needed, F&& change) {
    // The index holds only for the list as it is now, so it is looked up for each edit and used at
    // once.
    const auto index = timecode_source_index(store, id);
    if (!index) return false;
    // A source may have changed kind since its control was drawn; this keeps a late output edit
    // from landing in an input, and the reverse.
    if (needed && store.project().peek().timecodes[*index].kind != *needed) return false;
    sources_lens(store).at(*index).update(std::forward<F>(change));
    return true;
}

// Sets both the order in the dropdown and the rates that can be read back; a rate missing here
// would be read as 25 fps.
constexpr std::array<FrameRate, 4> rates{FrameRate::Fps24, FrameRate::Fps25, FrameRate::Fps2997Df, FrameRate::Fps30};

// Moves the drop-frame mark behind the unit: "29.97 DF" becomes "29.97 fps DF", while "25" becomes
// "25 fps".
std::string frame_rate_option_label(std::string_view value) {
    if (value.ends_with(" DF")) return fmt::format("{} fps DF", value.substr(0, value.size() - 3));
    return fmt::format("{} fps", value);
}

}  // namespace

const OptionList& kind_options() {
    static const OptionList options{{"Input", "Input"}, {"Output", "Output"}};
    return options;
}

std::string_view kind_value(TimecodeKind kind) noexcept { return kind == TimecodeKind::Output ? "Output" : "Input"; }

// Built once, at the first call. The value is the engine's own label, unchanged, because
// `frame_rate_from_value` compares against exactly that text.
const OptionList& frame_rate_options() {
    static const OptionList options = [] {
        OptionList list;
        for (const FrameRate rate : rates) {
            const std::string value(engine::frame_rate_label(rate));
            list.push_back({value, frame_rate_option_label(value)});
        }
        return list;
    }();
    return options;
}

// Text that matches no listed rate falls back to 25 fps and is not reported, so a setter using it
// still writes.
FrameRate frame_rate_from_value(std::string_view value) noexcept {
    for (const FrameRate rate : rates) {
        if (engine::frame_rate_label(rate) == value) return rate;
    }
    return FrameRate::Fps25;
}

OptionList timecode_driver_options(const state::DeviceTable& inputs) {
    static const std::array<DropdownOption, 3> fixed{{
        {std::string(artnet_driver), "Art-Net (UDP 6454)"},
        {std::string(midi_driver), "MIDI (MTC)"},
        {std::string(state::link_driver_text), std::string(state::link_driver_text)},
    }};
    return state::timecode_host_options(fixed, inputs);
}

// "None" comes first, so the list has an entry even in a project without outputs.
OptionList audio_output_options(const state::AppStore& store) {
    OptionList options{{"", "None"}};
    store.project()
        .field(&engine::project::Project::outputs, state::project_outputs_step)
        .with([&](const std::vector<engine::Output>& outputs) {
            for (const engine::Output& o : outputs) options.push_back({o.id, o.name});
        });
    return options;
}

// Has no "None" entry: a project without MIDI devices gives an empty list.
OptionList midi_device_choices(const state::AppStore& store) {
    OptionList options;
    store.project()
        .field(&engine::project::Project::mididevices, state::project_mididevices_step)
        .with([&](const std::vector<engine::MidiDevice>& devices) {
            for (const engine::MidiDevice& d : devices) options.push_back({d.id, d.name});
        });
    return options;
}

// A chosen device that is not among the peers is added last, under its id, so the dropdown can
// still show the current choice while the peer is away.
OptionList link_peer_options(const std::vector<state::DeviceEntry>& peers, std::string_view device) {
    OptionList options;
    bool listed = false;
    for (const state::DeviceEntry& peer : peers) {
        options.push_back({peer.id, peer.name});
        listed = listed || peer.id == device;
    }
    if (!device.empty() && !listed) options.push_back({std::string(device), "Not seen now"});
    return options;
}

// Values count from 0 and texts from 1: a count of 2 gives 0 as "1" and 1 as "2". A `keep` of 5
// then adds 5 as "6", so a saved channel beyond the device's range stays visible; a `keep` of 1 is
// already listed and adds nothing.
OptionList channel_options(std::uint16_t count, std::optional<std::uint16_t> keep) {
    OptionList options;
    options.reserve(count + 1u);
    for (std::uint32_t k = 0; k < count; ++k) options.push_back({std::to_string(k), std::to_string(k + 1)});
    if (keep && *keep >= count) options.push_back({std::to_string(*keep), std::to_string(*keep + 1u)});
    return options;
}

// Text the parser refuses becomes channel 0, the one shown as "1".
std::uint16_t parse_timecode_channel(std::string_view value) noexcept {
    const auto channel = engine::project::parse_unsigned_digits(value, std::numeric_limits<std::uint16_t>::max());
    return channel ? static_cast<std::uint16_t>(*channel) : 0;
}

// Interfaces are matched by name and the address is only shown, so a saved choice outlives a
// change of address. A saved name that is not present goes right after "All", marked as
// disconnected.
OptionList artnet_interface_options(std::string_view saved,
                                    const std::vector<engine::timecode::InterfaceAddress>& interfaces) {
    OptionList options{{"", "All"}};
    const bool listed = std::any_of(interfaces.begin(), interfaces.end(),
                                    [&](const engine::timecode::InterfaceAddress& i) { return i.name == saved; });
    if (!saved.empty() && !listed) options.push_back({std::string(saved), fmt::format("{} (disconnected)", saved)});
    for (const auto& i : interfaces) options.push_back({i.name, fmt::format("{} ({})", i.name, i.address)});
    return options;
}

std::optional<std::size_t> timecode_source_index(const state::AppStore& store, std::string_view id) {
    const auto& sources = store.project().peek().timecodes;
    const auto found =
        std::find_if(sources.begin(), sources.end(), [&](const TimecodeSource& s) { return s.id == id; });
    if (found == sources.end()) return std::nullopt;
    return static_cast<std::size_t>(found - sources.begin());
}

bool set_source_name(state::AppStore& store, std::string_view id, std::string name) {
    return edit_source(store, id, std::nullopt, [&](TimecodeSource& s) { s.name = std::move(name); });
}

// Any value but "Input" selects Output. The channel restarts at 0 even when the kind stays the
// same; the other fields are kept, so switching back finds the earlier driver, device and output
// again.
bool set_source_kind(state::AppStore& store, std::string_view id, std::string_view value) {
    return edit_source(store, id, std::nullopt, [&](TimecodeSource& s) {
        s.kind = value == "Input" ? TimecodeKind::Input : TimecodeKind::Output;
        s.channel = 0;
    });
}

bool set_source_frame_rate(state::AppStore& store, std::string_view id, std::string_view value) {
    return edit_source(store, id, std::nullopt, [&](TimecodeSource& s) { s.fps = frame_rate_from_value(value); });
}

bool set_audio_output(state::AppStore& store, std::string_view id, std::string value) {
    return edit_source(store, id, TimecodeKind::Output, [&](TimecodeSource& s) { s.output = std::move(value); });
}

// Flips what is stored rather than taking the wanted state, so two calls cancel each other.
bool toggle_artnet(state::AppStore& store, std::string_view id) {
    return edit_source(store, id, TimecodeKind::Output, [](TimecodeSource& s) { s.artnet = !s.artnet; });
}

bool set_artnet_interface(state::AppStore& store, std::string_view id, std::string value) {
    return edit_source(store, id, TimecodeKind::Output,
                       [&](TimecodeSource& s) { s.artnetiface = std::move(value); });
}

// An output keeps its MIDI device in `midi`; an input keeps its own in `device`, written by
// `set_input_midi_device`.
bool set_mtc_device(state::AppStore& store, std::string_view id, std::string value) {
    return edit_source(store, id, TimecodeKind::Output, [&](TimecodeSource& s) { s.midi = std::move(value); });
}

// The engine operation does the writing here, so the id and kind checks of `edit_source` are
// repeated before it is called.
bool toggle_control(state::AppStore& store, std::string_view id) {
    const auto index = timecode_source_index(store, id);
    if (!index || store.project().peek().timecodes[*index].kind != TimecodeKind::Output) return false;
    engine::project_ops::toggle_timecode_control(store, id);
    return true;
}

// Device and channel belong to the previous driver and mean nothing to the next one, so they are
// reset in the same write. Picking the current driver again resets them too.
bool set_input_driver(state::AppStore& store, std::string_view id, std::string value) {
    return edit_source(store, id, TimecodeKind::Input, [&](TimecodeSource& s) {
        s.host = std::move(value);
        s.device.clear();
        s.channel = 0;
    });
}

bool set_input_midi_device(state::AppStore& store, std::string_view id, std::string value) {
    return edit_source(store, id, TimecodeKind::Input, [&](TimecodeSource& s) { s.device = std::move(value); });
}

// The channel goes back to 0 because the new device may have fewer: channel 7 of an eight-channel
// device does not exist on one with two. `set_input_midi_device` leaves the channel alone.
bool set_input_device(state::AppStore& store, std::string_view id, std::string value) {
    return edit_source(store, id, TimecodeKind::Input, [&](TimecodeSource& s) {
        s.device = std::move(value);
        s.channel = 0;
    });
}

// Takes the zero-based option value, so the entry shown as "3" stores 2. The number is not
// compared with the device's channel count.
bool set_input_channel(state::AppStore& store, std::string_view id, std::string_view value) {
    const std::uint16_t channel = parse_timecode_channel(value);
    return edit_source(store, id, TimecodeKind::Input, [&](TimecodeSource& s) { s.channel = channel; });
}

// Stores the duration as given; no limit is applied here.
bool set_freewheel(state::AppStore& store, std::string_view id, core::Duration freewheel) {
    return edit_source(store, id, TimecodeKind::Input, [&](TimecodeSource& s) { s.freewheel = freewheel; });
}

}  // namespace tolvane::ui::components::timecode_sources
