/*
 * Builds the form of one timecode source as a flat list of captions and controls, chosen by the
 * source's kind and, for an input, by its driver. Handlers are made once for the source's id and
 * hold that id and the store, not a position or a reference to the source. A pick or click goes
 * through the edit functions into the store, and the form follows because it reads the source
 * through a lens. Start and Stop go to the clocks service instead and write nothing into the
 * project. The component checks the id first, then finds the source, and only then builds the
 * rows.
 */
#include "ui/components/timecode_sources/timecode_source_form.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "components/button/button.hpp"
#include "components/dropdown/dropdown.hpp"
#include "components/record_form/record_form.hpp"
#include "components/time_input/time_input.hpp"
#include "engine/auto_names.hpp"
#include "engine/state/output_choices.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/timecode_display/timecode_display.hpp"
#include "ui/components/timecode_sources/timecode_source_edits.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::timecode_sources {

using engine::TimecodeControl;
using engine::TimecodeKind;
using engine::TimecodeSource;

namespace {

constexpr std::string_view artnet_hint = "Broadcast Art-Net timecode (UDP 6454) to lighting desks";
constexpr std::string_view control_hint =
    "Remote: started/stopped by Go tracks, can trigger cues. Cue Triggered: runs while a cue with this source "
    "plays, cannot trigger cues";

using Pick = controls::DropdownSelectHandler;

// The handlers of one source id, made once per id so the controls keep their props between renders.
struct FormHandlers {
    // The source these handlers were made for; the form compares it with its props at each render
    // to tell when they are stale.
    std::string id;
    reactive::Callback<std::string> name;
    Pick kind, rate, audio_output, artnet_interface, mtc_device, driver, midi_device, device, channel;
    reactive::EventHandler artnet, control, start, stop;
    reactive::Callback<core::Duration> freewheel;
};

// A dropdown handler that writes the picked value through `set`.
template <class Set>
Pick pick(state::AppStore* s, const std::string& id, Set set) {
    // Captures its own copy of the id, since the handler outlives the render that made it. Only
    // the option's value is written, never its label: picking "29.97 fps DF" passes "29.97 DF".
    return [s, id, set](const controls::DropdownOption& o) { set(*s, id, o.value); };
}

// The handlers keep a plain pointer to the store, so the store must outlive every control that
// holds one.
FormHandlers make_handlers(state::AppStore& store, std::string id) {
    state::AppStore* s = &store;
    FormHandlers h;
    h.id = id;
    h.name = [s, id](std::string text) { set_source_name(*s, id, std::move(text)); };
    h.kind = pick(s, id, set_source_kind);
    h.rate = pick(s, id, set_source_frame_rate);
    h.audio_output = pick(s, id, set_audio_output);
    h.artnet_interface = pick(s, id, set_artnet_interface);
    h.mtc_device = pick(s, id, set_mtc_device);
    h.driver = pick(s, id, set_input_driver);
    h.midi_device = pick(s, id, set_input_midi_device);
    h.device = pick(s, id, set_input_device);
    h.channel = pick(s, id, set_input_channel);
    h.artnet = [s, id](reactive::Event&) { toggle_artnet(*s, id); };
    h.control = [s, id](reactive::Event&) { toggle_control(*s, id); };
    // The clocks refuse a test run of a clock that a cue runs, however the click arrived.
    h.start = [s, id](reactive::Event&) {
        // The services may hold no clocks; the click then does nothing.
        if (state::TimecodeClocks* clocks = s->services().timecode) clocks->start_test(id);
    };
    h.stop = [s, id](reactive::Event&) {
        if (state::TimecodeClocks* clocks = s->services().timecode) clocks->stop_test(id);
    };
    h.freewheel = [s, id](core::Duration d) { set_freewheel(*s, id, d); };
    return h;
}

VNode dropdown(OptionList options, std::string value, Pick on_select) {
    return component(controls::dropdown, controls::DropdownProps{std::move(options), std::move(value), std::nullopt,
                                                                 std::move(on_select), true});
}

VNode button(std::string label, std::string_view hint, bool toggled, bool disabled, reactive::EventHandler onclick) {
    controls::ButtonProps b;
    b.label = std::move(label);
    b.tooltip = std::string(hint);
    b.toggled = toggled;
    b.disabled = disabled;
    b.onclick = std::move(onclick);
    return component(controls::default_button, std::move(b));
}

// Collects the form's cells in order. A captioned row adds two nodes, the label and its control,
// so the order of the calls is the order on screen.
class Rows {
public:
    void add(std::string_view caption, VNode control) {
        nodes_.push_back(el("div").cls("label").text(std::string(caption)));
        nodes_.push_back(std::move(control));
    }
    // Adds one node without a caption. It has to span both grid columns by its own class, or the
    // later captions and controls would swap columns.
    void add(VNode spanning) { nodes_.push_back(std::move(spanning)); }
    // Hands the cells over and leaves the list spent, so it comes after the last add.
    std::vector<VNode> take() { return std::move(nodes_); }

private:
    std::vector<VNode> nodes_;
};

// The interface row exists only while Art-Net sending is on, so toggling it changes the number of
// cells.
void output_rows(state::AppStore& store, const TimecodeSource& source, const FormHandlers& on,
                 const std::vector<engine::timecode::InterfaceAddress>& interfaces, Rows& rows) {
    rows.add("Audio Output", dropdown(audio_output_options(store), source.output, on.audio_output));
    rows.add("Art-Net", button(source.artnet ? "Enabled" : "Disabled", artnet_hint, source.artnet, false, on.artnet));
    if (source.artnet)
        rows.add("Interface", dropdown(artnet_interface_options(source.artnetiface, interfaces), source.artnetiface,
                                       on.artnet_interface));
    // The device choices hold only real devices, so the empty value is put in front here to let an
    // output send no MIDI timecode. The input's MIDI row uses the same choices without it.
    OptionList mtc{{"", "None"}};
    for (auto& choice : midi_device_choices(store)) mtc.push_back(std::move(choice));
    rows.add("MIDI (MTC)", dropdown(std::move(mtc), source.midi, on.mtc_device));
}

// The driver text decides which rows follow: MIDI has a device but no channel, Art-Net has
// neither, and the link driver and the audio hosts have both. Freewheel is shown for every driver.
void input_rows(state::AppStore& store, const TimecodeSource& source, const FormHandlers& on, Rows& rows) {
    rows.add("Driver", dropdown(timecode_driver_options(store.field(&state::GlobalStore::input_devices,
                                                                    state::StoreField::input_devices)
                                                            .read()),
                                source.host, on.driver));
    // The option values count from 0 and their labels from 1, so a stored channel 0 selects "0"
    // and is shown as "1".
    const std::string channel = std::to_string(source.channel);
    if (source.host == midi_driver) {
        rows.add("MIDI Device", dropdown(midi_device_choices(store), source.device, on.midi_device));
    } else if (source.host == state::link_driver_text) {
        const auto peers = state::devices_for_host(store, state::link_driver_text);
        // The saved channel is passed on as the one to keep, so it stays selectable when the peer
        // reports fewer: with 2 channels and a saved 5, the values are 0, 1 and 5.
        const std::uint16_t listed = state::device_channel_count(store, state::link_driver_text, source.device);
        rows.add("Device", dropdown(link_peer_options(peers, source.device), source.device, on.device));
        rows.add("Channel", dropdown(channel_options(listed, source.channel), channel, on.channel));
    } else if (source.host != artnet_driver) {
        // Any driver text not matched above lands here and is taken as the name of an audio host.
        const auto devices = state::input_devices_for_host(store, source.host);
        OptionList device_options;
        std::uint16_t channels = 0;
        for (const state::DeviceEntry& d : devices) {
            device_options.push_back({d.id, d.name});
            // The count comes from the saved device alone. If that device is not in the list it
            // stays 0, and the channel dropdown has no options.
            if (d.id == source.device) channels = d.channels;
        }
        rows.add("Device", dropdown(std::move(device_options), source.device, on.device));
        rows.add("Channel", dropdown(channel_options(channels, std::nullopt), channel, on.channel));
    }
    rows.add("Freewheel", component(controls::time_input, controls::TimeInputProps{source.freewheel, on.freewheel}));
}

}  // namespace

reactive::Element timecode_source_form(const TimecodeSourceFormProps& props) {
    state::AppStore& store = *props.store;
    auto& on = reactive::use_hook([&] { return make_handlers(store, props.source_id); });
    // The hook's function runs only on the first render, so a form that is given another id must
    // replace its handlers here, before any control receives them.
    if (on.id != props.source_id) on = make_handlers(store, props.source_id);

    // Read alone once found: an edit of another source does not render this form.
    const auto sources = store.project().field(&engine::project::Project::timecodes, state::project_timecodes_step);
    const auto index = timecode_source_index(store, props.source_id);
    if (!index) {
        // The empty read subscribes the form to the whole list, so it renders again when the list
        // changes, for example when an undone deletion brings the id back.
        sources.with([](const std::vector<TimecodeSource>&) {});
        return reactive::placeholder();
    }
    // A copy, so the rows below all show one state of the source.
    const TimecodeSource source = sources.at(*index).read();
    const bool output = source.kind == TimecodeKind::Output;

    Rows rows;
    rows.add("Kind", dropdown(kind_options(), std::string(kind_value(source.kind)), on.kind));
    rows.add("Frame Rate", dropdown(frame_rate_options(), std::string(engine::frame_rate_label(source.fps)), on.rate));
    if (output) {
        // The props' equality leaves out the interfaces signal, so new addresses reach the form
        // through this read. An input never reads it and is not rendered again for them.
        output_rows(store, source, on, props.interfaces.read(), rows);
        const bool cue_triggered = source.control == TimecodeControl::CueTriggered;
        rows.add("Control",
                 button(cue_triggered ? "Cue Triggered" : "Remote", control_hint, cue_triggered, false, on.control));
    } else {
        input_rows(store, source, on, rows);
    }
    rows.add(el("div").cls("cue-row-separator grid-track-span-2"));
    rows.add("Position", component(timecode_display::timecode_display,
                                   timecode_display::TimecodeDisplayProps{&store, source.id}));
    if (output) {
        // Polled by the page, so the lock can lag a cue's start by a moment; a Start clicked in
        // that gap is still refused by the clocks.
        const bool locked = props.cue_running.read();
        rows.add("Test", el("div")
                             .cls("horizontal")
                             .child(button("Start", "", false, locked, on.start))
                             .child(button("Stop", "", false, locked, on.stop)));
    }

    return controls::record_form({.name = source.name, .on_name = on.name, .cells = rows.take()});
}

}  // namespace tolvane::ui::components::timecode_sources
