#include "engine/project/device_conversion.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/log.hpp"
#include "engine/project/text_scan.hpp"

namespace tolvane::engine::project {
namespace {

constexpr const char* timecode_log_target = "Tolvane::engine::timecode";
constexpr const char* control_log_target = "Tolvane::engine::playback";

void warn_timecode_value(const std::string& source, std::string_view attr, const std::string& value) {
    TLOG_WARN(timecode_log_target, "timecode source: unknown value, using the default",
              core::log::kv("source", source), core::log::kv("attr", attr), core::log::kv("value", value));
}

// Each stored record turned into its device, in order.
template <class Device, class Raw, class Convert>
std::vector<Device> each_converted(std::vector<Raw>& raw, Convert convert) {
    std::vector<Device> devices;
    devices.reserve(raw.size());
    for (auto& r : raw) devices.push_back(convert(r));
    return devices;
}

ControlDeviceKind control_device_kind(ControlDeviceRaw& raw) {
    const std::string_view type = raw.type;
    if (type.empty() || type == "None") return DeviceNone{};
    if (type == "OSC" || type == "ResolumeArena" || type == "ChamSysMQ") {
        DeviceOSC osc;
        osc.ip = std::move(raw.ip);
        osc.port = raw.port.empty() ? std::string(type == "ChamSysMQ" ? "8000" : "7000") : std::move(raw.port);
        osc.preset = raw.preset == "DigicoS" || raw.preset == "DiGiCo S-Series" ? ConsoleModel::DigicoS
                                                                                : ConsoleModel::None;
        osc.preset_file = std::move(raw.preset_file);
        return osc;
    }
    if (type == "GrandMA2") return DeviceGrandMA2{std::move(raw.ip), std::move(raw.user), std::move(raw.pass)};
    if (type == "GrandMA3")
        return DeviceGrandMA3{std::move(raw.ip), raw.port.empty() ? std::string("8000") : std::move(raw.port)};
    if (type == "BehringerWing") return DeviceBehringerWing{std::move(raw.ip), raw.osc_transport == "true"};
    if (type == "AllenHeathSQ") return DeviceAllenHeathSQ{std::move(raw.ip), raw.midi_transport == "true"};
    TLOG_WARN(control_log_target, "control device {}: unknown type {}, loaded as None (saving the project drops its settings)",
              raw.name, raw.type);
    return DeviceNone{};
}

}  // namespace

std::vector<MidiDevice> midi_devices_from_raw(std::vector<MidiDeviceRaw> raw) {
    return each_converted<MidiDevice>(raw, [](MidiDeviceRaw& r) {
        MidiDevice d;
        d.kind = r.kind == "Network" ? MidiDeviceKind::Network : MidiDeviceKind::Port;
        const auto port = parse_unsigned_digits(r.port, 0xFFFF);
        if (port && *port >= 1 && *port <= 65534) d.port = static_cast<std::uint16_t>(*port);
        else d.port = is_unicode_white_space_only(r.host) ? 5008 : 5004;
        d.id = std::move(r.id);
        d.name = std::move(r.name);
        d.input = std::move(r.input);
        d.output = std::move(r.output);
        d.host = std::move(r.host);
        d.listen = r.listen;
        return d;
    });
}

std::vector<TimecodeSource> timecode_sources_from_raw(std::vector<TimecodeSourceRaw> raw) {
    return each_converted<TimecodeSource>(raw, [](TimecodeSourceRaw& r) {
        TimecodeSource s;
        if (r.fps == "24") s.fps = FrameRate::Fps24;
        else if (r.fps == "29.97 DF") s.fps = FrameRate::Fps2997Df;
        else if (r.fps == "30") s.fps = FrameRate::Fps30;
        else {
            s.fps = FrameRate::Fps25;
            if (!r.fps.empty() && r.fps != "25") warn_timecode_value(r.name, "fps", r.fps);
        }
        if (r.kind == "Input") s.kind = TimecodeKind::Input;
        else {
            s.kind = TimecodeKind::Output;
            if (!r.kind.empty() && r.kind != "Output") warn_timecode_value(r.name, "kind", r.kind);
        }
        if (const auto channel = parse_unsigned_digits(r.channel, 0xFFFF)) s.channel = static_cast<std::uint16_t>(*channel);
        else {
            s.channel = 0;
            if (!r.channel.empty()) warn_timecode_value(r.name, "channel", r.channel);
        }
        if (r.control == "Cue Triggered") s.control = TimecodeControl::CueTriggered;
        else {
            s.control = TimecodeControl::Remote;
            if (!r.control.empty() && r.control != "Remote") warn_timecode_value(r.name, "control", r.control);
        }
        s.id = std::move(r.id);
        s.name = std::move(r.name);
        s.host = std::move(r.host);
        s.device = std::move(r.device);
        s.output = std::move(r.output);
        s.freewheel = r.freewheel;
        s.artnet = r.artnet;
        s.artnetiface = std::move(r.artnetiface);
        s.midi = std::move(r.midi);
        return s;
    });
}

std::vector<ControlDevice> control_devices_from_raw(std::vector<ControlDeviceRaw> raw) {
    return each_converted<ControlDevice>(raw, [](ControlDeviceRaw& r) {
        ControlDevice d;
        d.kind = control_device_kind(r);
        d.id = std::move(r.id);
        d.name = std::move(r.name);
        return d;
    });
}

}  // namespace tolvane::engine::project
