#pragma once
// The outputs panel's edits of the project in the store: adding a numbered run of outputs, laying
// their channels out on a device, the batch form's driver, device and channel changes, moving and
// deleting outputs, the single output form's field writes, the default output, the error-counter
// reset and the device-list refresh request; and the id <-> position lookups of the page's
// selection.
//
// UI thread only. Each edit is one write of the project (or of the device status), so the views
// of the output list render once per user action. The single-output writes name the output by
// id: the form's handlers resolve it when the event arrives, and an event for an output that is
// gone by then changes nothing (they return false). Batch edits take positions as the page
// rendered them; positions past the end of the list are skipped.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/state/global_store.hpp"

namespace tolvane::engine::project_ops {

using state::AppStore;

// A Channel, Channels or first-channel choice read as a signed 32-bit decimal: one optional
// leading "+" or "-", then digits only, in range; 0 for anything else ("", "-", "3a", "2147483648").
std::int32_t parse_channel_text(std::string_view value) noexcept;

// The number a name carries after `matching_prefix` (already lower-cased, ending in one space):
// the name is lower-cased (full Unicode), must start with the prefix byte for byte and continue
// with one optional "+" and decimal digits only, to its end, fitting 64 bits. "Output 007" gives 7;
// "Output", "Output ", "Output -3", "Output 3a", "Output 3 " and a run beyond 2^64 - 1 give none.
std::optional<std::uint64_t> parse_numbered_name(std::string_view matching_prefix, std::string_view name);

// What the add popup hands over when Create is confirmed (it checked that the run fits).
struct SeveralOutputs {
    std::string name;                // the prefix as typed; trimmed, and "Output" when blank
    std::int32_t count = 1;          // how many (the popup keeps it within 1..128)
    bool mono = true;                // Mono, else Stereo
    std::string driver;              // "" for none
    std::string device;              // "" for none: the outputs get no driver, device or channels
    std::int32_t start_channel = 0;  // the first channel, as the popup clamped it
};
struct AddedOutputs {
    std::size_t first_index = 0;   // where the run begins (the list's length before)
    std::vector<std::string> ids;  // the new outputs, in creation order
};
// Appends `count` outputs named "{prefix} {n}" for the numbers after the highest one in use under
// that prefix (compared ignoring case; the typed case is kept). Numbers stop at 2^64 - 1; what
// remains of the run then takes the lowest numbers from 1 that no name uses. With a device, the
// new outputs get the driver and device and are laid out one after another from start_channel.
// The first output of an empty project becomes its default output.
AddedOutputs add_several_outputs(AppStore& store, const SeveralOutputs& request);

// The first channel of each output laid one after another from `first`: first, first + w0,
// first + w0 + w1, ... Sums are taken in 64 bits and clamped to the 32-bit range.
std::vector<std::int32_t> sequential_channel_starts(std::span<const std::int32_t> widths, std::int32_t first);
// Places the outputs at `positions`: one after another from `first` (sequential) or all at
// `first`, each moved down to fit its own device (its driver's channel count minus its width) and
// never below 0; an output whose device is not listed ends at 0.
void assign_output_channels(AppStore& store, std::span<const std::uint64_t> positions, std::int32_t first,
                            bool sequential);

// The batch form. Driver: each output not already on `driver` (byte for byte) gets it, an empty
// device and channel 0.
void set_batch_driver(AppStore& store, std::span<const std::uint64_t> positions, std::string_view driver);
// Device: every output gets `device`; all turn Mono when it has at most one channel on `driver`;
// then they are laid out from channel 0.
void set_batch_device(AppStore& store, std::string_view driver, std::span<const std::uint64_t> positions,
                      std::string_view device, bool sequential);
// Channel: laid out from the chosen value (parse_channel_text).
void set_batch_first_channel(AppStore& store, std::span<const std::uint64_t> positions, std::string_view value,
                             bool sequential);

// Takes the output at `from` out and puts it back at `to`; nothing unless both are in the list.
void reorder_output(AppStore& store, std::uint64_t from, std::uint64_t to);

// Id <-> position lookups. Reading subscribes a rendering component to the output list.
// The position of the first output with each id, in the order of the ids; unknown ids left out.
std::vector<std::uint64_t> read_output_selection(const AppStore& store, std::span<const std::string> ids);
// The ids at the positions, in their order; positions past the end left out.
std::vector<std::string> output_ids_at(const AppStore& store, std::span<const std::uint64_t> positions);
// The ids at low..high, both included; empty when low > high.
std::vector<std::string> output_ids_in_range(const AppStore& store, std::uint64_t low, std::uint64_t high);
// Copies of the outputs at the positions, in their order; positions past the end left out.
std::vector<Output> outputs_at(const AppStore& store, std::span<const std::uint64_t> positions);

// Removes the output at `index` (nothing when past the end): the backups that named it are
// emptied, and when it was the default output the first remaining output (or none) becomes it.
// Tracks that use it keep naming it.
void remove_output(project::Project& project, std::size_t index);
// The confirmed deletion of `ids`, asked about at `rows` (one row per id). Each goes from the row
// it was asked about while that row still holds the id, so of two outputs sharing an id the one
// the operator chose goes; an output moved meanwhile is found by id instead, one gone is skipped.
// Backups and the default output are repaired as remove_output does, all in one write. Returns
// the new current row, not clamped: the first deleted row when `current_row` was deleted, else
// `current_row` moved up by the deleted rows above it.
std::uint64_t delete_selected_outputs(AppStore& store, std::span<const std::string> ids,
                                      std::span<const std::uint64_t> rows, std::uint64_t current_row);

// The single output form, by output id. Each returns false, writing nothing, when no output has
// the id any more.
bool set_output_name(AppStore& store, std::string_view id, std::string name);
// Another driver empties the device and sets channel 0; the same driver changes nothing.
bool set_output_driver(AppStore& store, std::string_view id, std::string_view driver);
// The device (even the same one again) resets the channel to 0, and to Mono below two channels.
bool set_output_device(AppStore& store, std::string_view id, std::string device);
// mix_from_text of the value, and channel 0.
bool set_output_mix(AppStore& store, std::string_view id, std::string_view value);
// parse_channel_text of the value.
bool set_output_channel(AppStore& store, std::string_view id, std::string_view value);
// The backup output's id; "" for none.
bool set_output_backup(AppStore& store, std::string_view id, std::string backup);
// A fader or Volume slider position p in 0..1 (clamped; not a number is dropped): the output's
// gain becomes p * p, and the tracks playing through it (as output or backup) take it at once.
bool set_output_volume(AppStore& store, std::string_view id, double position);
// The project's default output (any text, "" for none).
void set_default_output(AppStore& store, std::string id);
// The engine's dropout counts for the output's device start again from zero, and the output's
// shown counts become 0.
bool reset_output_error_counters(AppStore& store, std::string_view id);

// Asks the main window to list the audio devices again (and reopen outputs, reread MIDI ports);
// returns at once. Logs a warning when there is no main window to ask.
void request_device_refresh(AppStore& store);

}  // namespace tolvane::engine::project_ops
