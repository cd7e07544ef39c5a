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

// A timecode source's stored texts as values: an unknown text gives the default and is logged.
FrameRate stored_fps(const TimecodeSourceRaw& r) {
    if (r.fps == "24") return FrameRate::Fps24;
    if (r.fps == "29.97 DF") return FrameRate::Fps2997Df;
    if (r.fps == "30") return FrameRate::Fps30;
    if (!r.fps.empty() && r.fps != "25") warn_timecode_value(r.name, "fps", r.fps);
    return FrameRate::Fps25;
}

TimecodeKind stored_kind(const TimecodeSourceRaw& r) {
    if (r.kind == "Input") return TimecodeKind::Input;
    if (!r.kind.empty() && r.kind != "Output") warn_timecode_value(r.name, "kind", r.kind);
    return TimecodeKind::Output;
}

std::uint16_t stored_channel(const TimecodeSourceRaw& r) {
    if (const auto channel = parse_unsigned_digits(r.channel, 0xFFFF)) return static_cast<std::uint16_t>(*channel);
    if (!r.channel.empty()) warn_timecode_value(r.name, "channel", r.channel);
    return 0;
}

TimecodeControl stored_control(const TimecodeSourceRaw& r) {
    if (r.control == "Cue Triggered") return TimecodeControl::CueTriggered;
    if (!r.control.empty() && r.control != "Remote") warn_timecode_value(r.name, "control", r.control);
    return TimecodeControl::Remote;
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
        const auto stored_port = parse_unsigned_digits(r.port, 0xFFFF);
        const std::uint16_t port = stored_port && *stored_port >= 1 && *stored_port <= 65534
                                       ? static_cast<std::uint16_t>(*stored_port)
                                       : (is_unicode_white_space_only(r.host) ? 5008 : 5004);
        return MidiDevice{.id = std::move(r.id),
                          .name = std::move(r.name),
                          .kind = r.kind == "Network" ? MidiDeviceKind::Network : MidiDeviceKind::Port,
                          .input = std::move(r.input),
                          .output = std::move(r.output),
                          .host = std::move(r.host),
                          .port = port,
                          .listen = r.listen};
    });
}

std::vector<TimecodeSource> timecode_sources_from_raw(std::vector<TimecodeSourceRaw> raw) {
    return each_converted<TimecodeSource>(raw, [](TimecodeSourceRaw& r) {
        // Read (and their unknown values logged with the source's name) before the name moves.
        const FrameRate fps = stored_fps(r);
        const TimecodeKind kind = stored_kind(r);
        const std::uint16_t channel = stored_channel(r);
        const TimecodeControl control = stored_control(r);
        return TimecodeSource{.id = std::move(r.id),
                              .name = std::move(r.name),
                              .fps = fps,
                              .kind = kind,
                              .host = std::move(r.host),
                              .device = std::move(r.device),
                              .output = std::move(r.output),
                              .channel = channel,
                              .control = control,
                              .freewheel = r.freewheel,
                              .artnet = r.artnet,
                              .artnetiface = std::move(r.artnetiface),
                              .midi = std::move(r.midi)};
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
