/*
 * Turns the device tables, the audio-link peers and the project's outputs into dropdown options
 * and short texts. Device lookups go through one helper that picks the list for a driver name, so
 * the device list and the channel count of a driver come from the same source. The option builders
 * take plain numbers or a table, which keeps them independent of the store except where a wrapper
 * reads it for them. Option values count channels from 0, while labels count from 1.
 */
#include "engine/state/output_choices.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/project/relocation_paths.hpp"

namespace tolvane::engine::state {
namespace {

// The device table is keyed by host kind; the choices always list WASAPI first.
constexpr std::array<HostKind, 2> host_order{HostKind::Wasapi, HostKind::Asio};

reactive::Lens<DeviceTable> device_table(const AppStore& store) {
    return store.field(&GlobalStore::output_devices, StoreField::output_devices);
}

// Walks the fixed order, not the table's own, and leaves out hosts the table lacks.
void append_hosts(OptionList& options, const DeviceTable& table) {
    for (HostKind kind : host_order) {
        if (!table.contains(kind)) continue;
        const std::string name(host_kind_name(kind));
        options.push_back({name, name});
    }
}

std::uint32_t saturated_u32(float value) noexcept {
    // Written as a negated test so that NaN, which fails every comparison, also gives 0.
    // Converting NaN or an out-of-range float to an integer is undefined, so both ends are settled
    // before the cast.
    if (!(value > 0.0f)) return 0;
    // 2^32 is the first float past the range (the largest 32-bit count is not a float).
    if (value >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

DropdownOption same(std::string_view text) { return {std::string(text), std::string(text)}; }

}  // namespace

namespace {

// Runs `f` on the driver's device list where the store keeps it, without copying it; the
// audio-link peers are copied into entries. Reading subscribes the caller.
template <class F>
void with_devices(const AppStore& store, std::string_view driver, F&& f) {
    // Link peers are not in the device table, so this driver is handled before the host search.
    if (project::equal_ignoring_ascii_case(driver, link_driver_text)) {
        store.field(&GlobalStore::link_peers, StoreField::link_peers)
            .with([&](const std::vector<LinkPeerEntry>& peers) {
                // This list lives only until f returns, so f must copy what it wants to keep.
                std::vector<DeviceEntry> devices;
                devices.reserve(peers.size());
                for (const LinkPeerEntry& peer : peers) devices.push_back({peer.id, peer.name, peer.channels});
                f(devices);
            });
        return;
    }
    device_table(store).with([&](const DeviceTable& table) {
        for (const auto& [kind, list] : table) {
            if (project::equal_ignoring_ascii_case(driver, host_kind_name(kind))) return f(list);
        }
        // Having f run on an empty list for an unknown driver means it is called on every path,
        // and callers need no separate case.
        f(std::vector<DeviceEntry>{});
    });
}

}  // namespace

std::vector<DeviceEntry> devices_for_host(const AppStore& store, std::string_view driver) {
    std::vector<DeviceEntry> devices;
    with_devices(store, driver, [&](const std::vector<DeviceEntry>& list) { devices = list; });
    return devices;
}

std::vector<DeviceEntry> input_devices_for_host(const AppStore& store, std::string_view host) {
    return store.field(&GlobalStore::input_devices, StoreField::input_devices)
        .with([&](const DeviceTable& table) -> std::vector<DeviceEntry> {
            // Only the hosts are searched here, so the audio-link driver text yields no inputs.
            for (const auto& [kind, list] : table) {
                if (project::equal_ignoring_ascii_case(host, host_kind_name(kind))) return list;
            }
            return {};
        });
}

std::uint16_t device_channel_count(const AppStore& store, std::string_view driver, std::string_view device) {
    std::uint16_t channels = 0;
    with_devices(store, driver, [&](const std::vector<DeviceEntry>& list) {
        // Ids are compared exactly, unlike driver names, and the count stays 0 when nothing
        // matches.
        const auto found = std::find_if(list.begin(), list.end(), [&](const DeviceEntry& e) { return e.id == device; });
        if (found != list.end()) channels = found->channels;
    });
    return channels;
}

OptionList output_host_options(const DeviceTable& table) {
    OptionList options;
    append_hosts(options, table);
    // Added whatever the table holds, so the list is never empty.
    options.push_back(same(link_driver_text));
    return options;
}

OptionList driver_options(const AppStore& store) {
    return device_table(store).with([](const DeviceTable& table) { return output_host_options(table); });
}

OptionList timecode_host_options(std::span<const DropdownOption> fixed, const DeviceTable& table) {
    OptionList options(fixed.begin(), fixed.end());
    append_hosts(options, table);
    return options;
}

OptionList output_mix_options(std::uint16_t channels) {
    if (channels <= 1) return {same("Mono")};
    return {same("Stereo"), same("Mono")};
}

OptionList new_output_mix_options(std::uint32_t channels) {
    if (channels == 1) return {same("Mono")};
    return {same("Stereo"), same("Mono")};
}

OutputLayout mix_from_text(std::string_view value) noexcept {
    // Unknown text falls to Stereo, so reading back what mix_text gives returns the same layout
    // for both.
    return value == "Mono" ? OutputLayout::Mono : OutputLayout::Stereo;
}

std::string_view mix_text(OutputLayout mix) noexcept { return mix == OutputLayout::Mono ? "Mono" : "Stereo"; }

std::int32_t output_width(OutputLayout mix) noexcept { return mix == OutputLayout::Mono ? 1 : 2; }

// Four channels give "1-2", "2-3" and "3-4" in Stereo, with values 0 to 2. The pair loop tests c +
// 1 < channels because channels - 1 would be -1 for no channels, which turns into a huge number
// when compared with an unsigned c.
OptionList output_channel_options(OutputLayout mix, std::uint16_t channels) {
    OptionList options;
    if (mix == OutputLayout::Mono) {
        for (std::uint32_t c = 0; c < channels; ++c)
            options.push_back({fmt::format("{}", c), fmt::format("{}", c + 1)});
        return options;
    }
    // Every adjacent pair, not only the odd starts: a stereo pair may sit on channels 2-3.
    for (std::uint32_t c = 0; c + 1 < channels; ++c)
        options.push_back({fmt::format("{}", c), fmt::format("{}-{}", c + 1, c + 2)});
    return options;
}

OptionList backup_output_options(const AppStore& store, std::string_view edited_id) {
    OptionList options{{"", "None"}};
    store.project()
        .field(&project::Project::outputs, project_outputs_step)
        .with([&](const std::vector<Output>& outputs) {
            for (const Output& output : outputs) {
                // The edited output is left out so that it cannot be chosen as its own backup.
                if (output.id != edited_id) options.push_back({output.id, output.name});
            }
        });
    return options;
}

// Eight channels with two needed give starts 0 to 6, labelled 1–2 to 7–8. The counts are signed,
// so two channels with four needed make the limit -2 and the loop never runs.
OptionList popup_channel_options(std::int64_t channels, std::int64_t needed) {
    OptionList options;
    for (std::int64_t k = 0; k <= channels - needed; ++k)
        options.push_back({fmt::format("{}", k), fmt::format("{}\u2013{}", k + 1, k + needed)});
    return options;
}

OptionList batch_channel_options(std::int64_t channels, std::int64_t needed) {
    OptionList options;
    // Same starts as the popup, but the label names the first channel alone.
    for (std::int64_t k = 0; k <= channels - needed; ++k)
        options.push_back({fmt::format("{}", k), fmt::format("{}", k + 1)});
    return options;
}

std::string needs_channels_text(std::int64_t needed, std::int64_t channels) {
    return fmt::format("Needs {} channels, the device has {}", needed, channels);
}

// The shortfall is tested first and so wins even for a batch in place. With first = 2 and total =
// 4 the note reads "Channels 3–6"; when not in place, first is ignored.
std::string batch_channel_note(std::int64_t total, std::int64_t channels, bool in_place, std::int64_t first) {
    if (total > channels) return needs_channels_text(total, channels);
    if (in_place) return fmt::format("Channels {}\u2013{}", first + 1, first + total);
    return fmt::format("{} channels", total);
}

// At 44100 Hz the 5 ms candidate is 220.5 samples, rounded to 221, and its label is worked back
// from 221 as "5.01 ms". The value is the sample count, the label the time it really takes.
OptionList make_buffer_size_choices(std::uint32_t rate, std::uint32_t min, std::uint32_t max) {
    OptionList options;
    const float rate_f = static_cast<float>(rate);
    const float divisor = rate == 0 ? 1.0f : rate_f;
    for (float ms : buffer_length_candidates) {
        // std::round rounds halves away from zero (220.5 samples are 221).
        const std::uint32_t samples = saturated_u32(std::round(rate_f * ms / 1000.0f));
        // Limits apply to the rounded count, both ends included; if min exceeds max no option is
        // left.
        if (samples < min || samples > max) continue;
        options.push_back(
            {fmt::format("{}", samples), format_trimmed_float(static_cast<float>(samples) * 1000.0f / divisor)});
    }
    return options;
}

// Rounding comes before trimming, so 2.999 becomes "3.00" and then "3 ms". Trimming stops at the
// point, which keeps the zeros of whole numbers: "200.00" ends as "200 ms".
std::string format_trimmed_float(float value) {
    std::string text = fmt::format("{:.2f}", value);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text + " ms";
}

}  // namespace tolvane::engine::state
