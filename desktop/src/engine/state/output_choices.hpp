#pragma once
// The outputs panel's vocabulary as dropdown options and texts: the drivers an output can use and
// their devices, the Mix, Channel and Backup choices of an output, the channel choices and notes
// of the add popup and the batch form, the audio-link buffer lengths and the host list of the
// timecode outputs. Built afresh at every render and never stored.
//
// UI thread only. The functions taking the store read it through lenses, so a render that calls
// them re-renders when the device tables or the output list change; the others are pure.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "components/dropdown/dropdown.hpp"
#include "engine/state/global_store.hpp"

namespace tolvane::engine::state {

using shared_ui::components::DropdownOption;
using OptionList = std::vector<DropdownOption>;

// The driver text of an audio-link output; always the last driver choice.
inline constexpr std::string_view link_driver_text = "Orrin Link";

// The devices of a driver as a copy: the audio-link peers (id, name, channels) for "Orrin Link",
// the host's list for "WASAPI" or "ASIO", each compared ignoring ASCII case; none otherwise.
std::vector<DeviceEntry> devices_for_host(const AppStore& store, std::string_view driver);
// The audio inputs of a host ("WASAPI", "ASIO", compared ignoring ASCII case) as a copy, for the
// timecode inputs; none for any other text.
std::vector<DeviceEntry> input_devices_for_host(const AppStore& store, std::string_view host);
// The channels of the first device of that driver whose id equals `device` byte for byte; 0 when
// the driver does not list it (an empty device, an unknown driver).
std::uint16_t device_channel_count(const AppStore& store, std::string_view driver, std::string_view device);

// One option per host present in the table, always "WASAPI" before "ASIO" so the list reads the
// same on every run, then "Orrin Link".
OptionList output_host_options(const DeviceTable& table);
// output_host_options of the store's table (the Driver choices of every outputs form).
OptionList driver_options(const AppStore& store);
// The caller's fixed options unchanged, then one per host present ("WASAPI" before "ASIO").
OptionList timecode_host_options(std::span<const DropdownOption> fixed, const DeviceTable& table);

// An output's Mix choices: "Stereo", "Mono"; "Stereo" only on a device of two channels or more
// (an unlisted device counts 0).
OptionList output_mix_options(std::uint16_t channels);
// The add popup's Mix choices: "Stereo" is left out only for a device of exactly one channel, so
// with no device chosen (0) both are offered.
OptionList new_output_mix_options(std::uint32_t channels);
// The channel layout a Mix value names: exactly "Mono" is Mono, anything else Stereo.
OutputLayout mix_from_text(std::string_view value) noexcept;
// The Mix value that an output's layout is shown as.
std::string_view mix_text(OutputLayout mix) noexcept;
// 2 for Stereo, 1 for Mono.
std::int32_t output_width(OutputLayout mix) noexcept;

// An output's Channel choices on a device of `channels`: Mono "0".."n-1" labelled "1".."n";
// Stereo every adjacent pair "0".."n-2" labelled "1-2".."(n-1)-n", none below two channels.
OptionList output_channel_options(OutputLayout mix, std::uint16_t channels);
// ("", "None"), then every other output of the project as (id, name) in list order.
OptionList backup_output_options(const AppStore& store, std::string_view edited_id);

// The add popup's first-channel choices for `needed` channels: every start k from 0 to
// channels - needed as value k, labelled "{k+1}–{k+needed}"; none when they do not fit.
OptionList popup_channel_options(std::int64_t channels, std::int64_t needed);
// The batch form's first-channel choices: k from 0 to channels - needed, labelled k + 1.
OptionList batch_channel_options(std::int64_t channels, std::int64_t needed);
// "Needs {} channels, the device has {}".
std::string needs_channels_text(std::int64_t needed, std::int64_t channels);
// The batch form's note in Sequential order: the shortfall when `total` does not fit the device,
// "Channels {first+1}–{first+total}" when the batch is in place, else "{total} channels".
std::string batch_channel_note(std::int64_t total, std::int64_t channels, bool in_place, std::int64_t first);

// The audio-link buffer lengths offered, in milliseconds.
inline constexpr std::array<float, 12> buffer_length_candidates{0.25f, 0.5f,  1.0f,  1.5f,  2.0f,   3.0f,
                                                                5.0f,  10.0f, 20.0f, 50.0f, 100.0f, 200.0f};
// One option per candidate whose sample count at `rate` lies within min..max: the count in
// decimal, labelled with the length of exactly that many samples (a rate of 0 divides by 1).
// Counts are worked out in single precision, halves rounded away from zero, saturated to 32 bits,
// so the labels match what the peer computes.
OptionList make_buffer_size_choices(std::uint32_t rate, std::uint32_t min, std::uint32_t max);
// Two decimals, trailing zeros and point removed, then " ms": 2.99 ms, 5 ms, 0.5 ms.
std::string format_trimmed_float(float value);

}  // namespace tolvane::engine::state
