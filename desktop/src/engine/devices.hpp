#pragma once
// The project's external devices as the show model holds them: control targets
// (`ControlDevice`, `ControlDeviceKind`, `ConsoleModel`), MIDI ports and network sessions
// (`MidiDevice`, `MidiDeviceKind`) and timecode sources (`TimecodeSource`, `FrameRate`,
// `TimecodeKind`, `TimecodeControl`).
#include <cstdint>
#include <string>
#include <variant>

#include "core/duration.hpp"

namespace tolvane::engine {

// Console preset of an OSC device; stored as "None" / "DigicoS", shown as "DiGiCo S-Series".
enum class ConsoleModel : std::uint8_t { None = 0, DigicoS = 1 };

struct DeviceNone {
    friend bool operator==(const DeviceNone&, const DeviceNone&) = default;
};
struct DeviceGrandMA2 {
    std::string ip{}, user{};
    std::string pass{};  // the console login as entered: never logged
    friend bool operator==(const DeviceGrandMA2&, const DeviceGrandMA2&) = default;
};
struct DeviceGrandMA3 {
    std::string ip{}, port{};
    friend bool operator==(const DeviceGrandMA3&, const DeviceGrandMA3&) = default;
};
struct DeviceBehringerWing {
    std::string ip{};
    bool osc_transport = false;
    friend bool operator==(const DeviceBehringerWing&, const DeviceBehringerWing&) = default;
};
struct DeviceAllenHeathSQ {
    std::string ip{};
    bool midi_transport = false;
    friend bool operator==(const DeviceAllenHeathSQ&, const DeviceAllenHeathSQ&) = default;
};
// Stored under the type "ResolumeArena".
struct DeviceOSC {
    std::string ip{}, port{};
    ConsoleModel preset = ConsoleModel::None;
    std::string preset_file{};
    friend bool operator==(const DeviceOSC&, const DeviceOSC&) = default;
};
// Kinds in declaration order; ports are texts.
using ControlDeviceKind =
    std::variant<DeviceNone, DeviceGrandMA2, DeviceGrandMA3, DeviceBehringerWing, DeviceAllenHeathSQ, DeviceOSC>;

struct ControlDevice {
    std::string id{};
    std::string name{};
    ControlDeviceKind kind{};
    friend bool operator==(const ControlDevice&, const ControlDevice&) = default;
};

enum class MidiDeviceKind : std::uint8_t { Port = 0, Network = 1 };

struct MidiDevice {
    std::string id{};
    std::string name{};
    MidiDeviceKind kind = MidiDeviceKind::Port;
    std::string input{}, output{};  // MIDI port names
    std::string host{};           // network peer; empty waits for invitations
    std::uint16_t port = 5004;  // 1..65534 after loading
    bool listen = false;
    friend bool operator==(const MidiDevice&, const MidiDevice&) = default;
};

// 24, 25, 30000/1001 (drop-frame) and 30 frames per second.
enum class FrameRate : std::uint8_t { Fps24 = 0, Fps25 = 1, Fps2997Df = 2, Fps30 = 3 };
enum class TimecodeKind : std::uint8_t { Input = 0, Output = 1 };
// "Cue Triggered" or "Remote".
enum class TimecodeControl : std::uint8_t { CueTriggered = 0, Remote = 1 };

struct TimecodeSource {
    std::string id{};
    std::string name{};
    FrameRate fps = FrameRate::Fps25;
    TimecodeKind kind = TimecodeKind::Output;
    std::string host{}, device{}, output{};
    std::uint16_t channel = 0;
    TimecodeControl control = TimecodeControl::CueTriggered;
    core::Duration freewheel = core::Duration::from_secs(1);
    bool artnet = false;
    std::string artnetiface{}, midi{};
    friend bool operator==(const TimecodeSource&, const TimecodeSource&) = default;
};

}  // namespace tolvane::engine
