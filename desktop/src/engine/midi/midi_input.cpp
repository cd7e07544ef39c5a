#include "engine/midi/midi_input.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include "core/log.hpp"
#include "core/log_limit.hpp"
#include "engine/events/main_window_post.hpp"
#include "engine/midi/midi_devices.hpp"
#include "engine/timecode/clock.hpp"

namespace tolvane::engine::midi {
namespace {

// The quarter-frame assemblies by source id. Entries of sources that are no longer MIDI timecode
// inputs are dropped the first time a quarter frame arrives after the routes were rebuilt.
struct QuarterFrames {
    std::mutex mutex;
    std::map<std::string, QuarterFrameAssembly, std::less<>> assemblies;
    timecode::RouteList routes_seen;
};
QuarterFrames& quarter_frames() {
    static QuarterFrames table;
    return table;
}

void apply_to_sources(const MidiDevice& device, std::uint8_t data) {
    const auto routes = timecode::mtc_input_routes();
    for (const auto& route : *routes) {
        if (route.target != device.id) continue;
        const auto clock = timecode::find_timecode_clock(route.source_id);
        if (!clock) continue;
        std::optional<timecode::TimecodeLabel> label;
        {
            auto& table = quarter_frames();
            const std::scoped_lock lock(table.mutex);
            if (table.routes_seen != routes) {
                std::erase_if(table.assemblies, [&](const auto& entry) {
                    return std::none_of(routes->begin(), routes->end(),
                                        [&](const auto& r) { return r.source_id == entry.first; });
                });
                table.routes_seen = routes;
            }
            auto it = table.assemblies.find(route.source_id);
            if (it == table.assemblies.end()) it = table.assemblies.emplace(route.source_id, QuarterFrameAssembly{}).first;
            label = apply_quarter_frame(it->second, data);
        }
        if (!label) continue;
        const auto frame = mtc_label_frame(*label, clock->fps);
        if (!frame) continue;
        timecode::clock_set_position(*clock, *frame + 1, mtc_anchor_age_ns(clock->fps));
    }
}

}  // namespace

std::optional<timecode::TimecodeLabel> apply_quarter_frame(QuarterFrameAssembly& a, std::uint8_t data) noexcept {
    const std::uint8_t piece = (data >> 4) & 7;
    const std::uint8_t nibble = data & 0x0F;
    if (piece == 0) {
        a.pieces[0] = nibble;
        a.next_piece = 1;
        return std::nullopt;
    }
    if (piece != a.next_piece) {
        a.next_piece = 8;
        return std::nullopt;
    }
    a.pieces[piece] = nibble;
    a.next_piece = static_cast<std::uint8_t>(piece + 1);
    if (piece != 7) return std::nullopt;
    const auto& p = a.pieces;
    return timecode::TimecodeLabel{p[6] + 16 * (p[7] & 1), p[4] + 16 * (p[5] & 3), p[2] + 16 * (p[3] & 3),
                                   p[0] + 16 * (p[1] & 1)};
}

std::optional<std::int64_t> mtc_label_frame(const timecode::TimecodeLabel& label, timecode::TimecodeFps fps) noexcept {
    if (label.frames > 29 || label.seconds > 59 || label.minutes > 59 || label.hours > 23) return std::nullopt;
    auto clamped = label;
    clamped.frames = std::min(clamped.frames, timecode::nominal_rate(fps) - 1);
    return timecode::label_count(clamped, fps);
}

std::uint64_t mtc_anchor_age_ns(timecode::TimecodeFps fps) noexcept {
    // 0.75 s × 1e9 / rate, in integers: 29.97 is 30000/1001 and gives exactly 25,025,000.
    switch (fps) {
        case timecode::TimecodeFps::Fps24: return 31'250'000;
        case timecode::TimecodeFps::Fps25: return 30'000'000;
        case timecode::TimecodeFps::Fps2997Df: return 750'000'000ull * 1001 / 30000;
        case timecode::TimecodeFps::Fps30: return 25'000'000;
    }
    return 30'000'000;
}

void handle_midi_message(const MidiDevice& device, std::span<const std::uint8_t> message, bool may_act) {
    const auto incoming = classify_midi_message(message);
    if (!incoming) return;
    if (const auto* qf = std::get_if<incoming::QuarterFrame>(&*incoming)) {
        apply_to_sources(device, qf->data);
        return;
    }
    if (std::holds_alternative<incoming::FullFrame>(*incoming)) return;  // clocks follow quarter frames only
    if (!may_act || !device.listen) return;
    const auto now = std::chrono::steady_clock::now();
    if (const auto* note = std::get_if<incoming::NoteOn>(&*incoming)) {
        const std::uint32_t cue = std::uint32_t{note->channel} * 128 + note->note;
        TLOG_INFO_LIMITED(log_target, "midi: note → cue {}", cue, core::log::kv("device", device.name),
                          core::log::kv("channel", note->channel + 1), core::log::kv("note", note->note));
        post_main_window_event(CueNoteEvent{cue, now});
        return;
    }
    if (const auto* mmc = std::get_if<incoming::Mmc>(&*incoming)) {
        TLOG_INFO_LIMITED(log_target, "midi: MMC {}", transport_command_label(mmc->command),
                          core::log::kv("device", device.name));
        post_main_window_event(TransportCommandEvent{mmc->command, now});
    }
}

void receive_port_midi(MidiInputReceiver& receiver, std::span<const std::uint8_t> bytes) {
    const auto devices = midi_device_snapshot();
    receiver.assembler.feed(bytes, [&](std::span<const std::uint8_t> message) {
        bool may_act = true;
        for (const auto& device : *devices) {
            if (device.kind != MidiDeviceKind::Port || device.input != receiver.port_name) continue;
            handle_midi_message(device, message, may_act);
            if (device.listen) may_act = false;
        }
    });
}

void receive_network_midi(std::string_view device_id, std::span<const std::uint8_t> message) {
    const auto devices = midi_device_snapshot();
    const auto it = std::find_if(devices->begin(), devices->end(), [&](const auto& d) { return d.id == device_id; });
    if (it != devices->end()) handle_midi_message(*it, message, true);
}

}  // namespace tolvane::engine::midi
