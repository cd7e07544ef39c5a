/*
 * Adds, changes, reorders and deletes the project's outputs in the store, singly by id or in
 * batches by position. Single edits go through a lens to the one output, while batches write the
 * project in one update after working out their values from the current list. Ids that are not
 * found and positions past the end are passed over without an error. Starting channels for a batch
 * are fitted to the device in assign_output_channels, which reads device and mix from the store,
 * so these have to be written before it runs.
 */
#include "engine/project/ops/output_edits.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/log.hpp"
#include "engine/playback/dropout_counters.hpp"
#include "engine/playback/live_table.hpp"
#include "engine/project/audio_files.hpp"
#include "engine/project/device_lists.hpp"
#include "engine/state/output_choices.hpp"
#include "engine/text.hpp"
#include "engine/value_limits.hpp"

namespace tolvane::engine::project_ops {
namespace {

constexpr std::string_view output_edits_log_target = "Tolvane::ui::components::outputs";

reactive::Lens<std::vector<Output>> outputs_lens(const AppStore& store) {
    return store.project().field(&project::Project::outputs, state::project_outputs_step);
}

// Returns a reference into the store's project, not a copy. Iterators and pointers taken from it
// can dangle after a write that changes the list, so callers finish reading before they update.
const std::vector<Output>& peek_outputs(const AppStore& store) { return store.project().peek().outputs; }

// Empty text is not a number here, so a sign or a prefix with nothing after it is rejected by the
// callers.
bool all_digits(std::string_view text) noexcept {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::int32_t clamp_i32(std::int64_t value) noexcept {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Runs `change` on the first output with `id` as a write of that output alone, so the views of
// the other outputs are not told.
template <class F>
bool edit_output(AppStore& store, std::string_view id, F&& change) {
    const auto& outputs = peek_outputs(store);
    const auto found = std::find_if(outputs.begin(), outputs.end(), [&](const Output& o) { return o.id == id; });
    if (found == outputs.end()) return false;
    // The position is worked out just before the write, and neither `found` nor `outputs` is used
    // after it. When two outputs share an id, only the first is changed.
    outputs_lens(store).at(static_cast<std::size_t>(found - outputs.begin())).update(std::forward<F>(change));
    return true;
}

// The pointer leads into the store's list, so use it before any edit of that list and do not keep
// it.
const Output* find_output(const AppStore& store, std::string_view id) {
    const auto& outputs = peek_outputs(store);
    const auto found = std::find_if(outputs.begin(), outputs.end(), [&](const Output& o) { return o.id == id; });
    return found == outputs.end() ? nullptr : &*found;
}

// The name the engine keeps an output device's dropout counts under: the device as its
// multiplex names it ("wasapi:<sink>", "Orrin Link-<peer>").
std::string dropout_counters_key(const Output& output) {
    if (output.type != state::link_driver_text) return canonical_output_device(output.type, output.device);
    // A link device may be stored with or without the driver prefix; both forms give the same key.
    const std::string prefix = std::string(state::link_driver_text) + "-";
    return output.device.starts_with(prefix) ? output.device : prefix + output.device;
}

}  // namespace

// Text that is not a whole 32-bit number gives 0 and is not clamped: "+7" gives 7, "-3" gives -3,
// and "", "-", "4a" and "2147483648" give 0.
std::int32_t parse_channel_text(std::string_view value) noexcept {
    bool negative = false;
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    // Also stops a second sign: from "--5" the text "-5" is left, which from_chars would accept
    // for a signed type.
    if (!all_digits(value)) return 0;
    // The magnitude is 64-bit because that of the lowest 32-bit number, 2147483648, does not fit
    // in 32 bits.
    std::int64_t magnitude = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), magnitude);
    if (error != std::errc() || end != value.data() + value.size()) return 0;
    const std::int64_t signed_value = negative ? -magnitude : magnitude;
    if (signed_value < std::numeric_limits<std::int32_t>::min() ||
        signed_value > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(signed_value);
}

// `matching_prefix` must already be lower-cased and include the blank before the number, since
// only `name` is lower-cased here. With "output ", the name "Output 12" gives 12 and "Output 2 B"
// gives nothing.
std::optional<std::uint64_t> parse_numbered_name(std::string_view matching_prefix, std::string_view name) {
    const std::string lowered = project::unicode_lower(name);
    std::string_view rest(lowered);
    if (!rest.starts_with(matching_prefix)) return std::nullopt;
    rest.remove_prefix(matching_prefix.size());
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    if (!all_digits(rest)) return std::nullopt;
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    // A number beyond 64 bits counts as no number, so add_several_outputs does not treat it as one
    // in use.
    if (error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
    return number;
}

AddedOutputs add_several_outputs(AppStore& store, const SeveralOutputs& request) {
    AddedOutputs added;
    // New outputs are appended, so the size before the write is the position of the first one.
    added.first_index = peek_outputs(store).size();
    const std::string_view trimmed = trim_unicode_space(request.name);
    const std::string prefix = trimmed.empty() ? std::string("Output") : std::string(trimmed);
    // The blank belongs to the prefix: without it, "Output12" would count as a numbered "Output".
    const std::string matching = project::unicode_lower(prefix) + " ";

    // The set is ordered, so its last element is the highest number in use.
    std::set<std::uint64_t> used;
    for (const Output& output : peek_outputs(store)) {
        if (auto number = parse_numbered_name(matching, output.name)) used.insert(*number);
    }
    // After the highest number in use, up to the last 64-bit number; then the lowest free ones.
    std::uint64_t next = used.empty() ? 1 : *used.rbegin() + 1;
    // If the highest number in use is the last 64-bit one, the sum above has wrapped to 0;
    // top_left is then false and `next` is not read.
    bool top_left = used.empty() || *used.rbegin() != std::numeric_limits<std::uint64_t>::max();
    std::uint64_t low = 1;
    std::vector<std::string> names;
    // Gaps stay open as long as there are numbers above: with 1 and 3 in use, two new outputs get
    // 4 and 5, not 2.
    for (std::int32_t i = 0; i < request.count; ++i) {
        std::uint64_t number = 0;
        if (top_left) {
            number = next;
            // The last number is still handed out once; only after that does the search for free
            // low numbers begin.
            if (next == std::numeric_limits<std::uint64_t>::max())
                top_left = false;
            else
                ++next;
        } else {
            while (used.contains(low)) ++low;
            number = low;
        }
        // Needed for the low search too: `low` itself is not moved on, so the number just given
        // must be in the set to be passed over next time.
        used.insert(number);
        names.push_back(fmt::format("{} {}", prefix, number));
    }
    // A count of zero or less ends here without a write; `ids` is empty and first_index is set.
    if (names.empty()) return added;

    store.project().update([&](project::Project& p) {
        for (std::string& name : names) {
            added.ids.push_back(project::add_output(p, std::move(name), request.mono));
            if (request.device.empty()) continue;
            // back() is the output that add_output has just appended, so this must follow it
            // within the same round.
            p.outputs.back().type = request.driver;
            p.outputs.back().device = request.device;
        }
    });
    // Runs after the update because the channels depend on the device and mix just stored. Without
    // a device there is nothing to fit the channels to, and the new outputs keep the offset they
    // were created with.
    if (!request.device.empty()) {
        std::vector<std::uint64_t> positions(added.ids.size());
        for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = added.first_index + i;
        assign_output_channels(store, positions, request.start_channel, true);
    }
    return added;
}

// Each start is the previous one plus the previous width: widths 2, 1, 2 from channel 4 give 4, 6,
// 7.
std::vector<std::int32_t> sequential_channel_starts(std::span<const std::int32_t> widths, std::int32_t first) {
    std::vector<std::int32_t> starts;
    starts.reserve(widths.size());
    // 64-bit sums: a long run of wide outputs from a high first channel would overflow 32 bits.
    std::int64_t at = first;
    for (std::int32_t width : widths) {
        // Only the stored start is clamped; the running sum goes on unclamped.
        starts.push_back(clamp_i32(at));
        at += width;
    }
    return starts;
}

void assign_output_channels(AppStore& store, std::span<const std::uint64_t> positions, std::int32_t first,
                            bool sequential) {
    const auto& outputs = peek_outputs(store);
    std::vector<std::size_t> run;
    std::vector<std::int32_t> widths;
    for (std::uint64_t position : positions) {
        // A position that is passed over takes up no channels in the sequence. `run` and `widths`
        // grow together and are read by the same index below.
        if (position >= outputs.size()) continue;
        run.push_back(static_cast<std::size_t>(position));
        widths.push_back(state::output_width(outputs[position].mix));
    }
    if (run.empty()) return;
    const std::vector<std::int32_t> starts =
        sequential ? sequential_channel_starts(widths, first) : std::vector<std::int32_t>(run.size(), first);
    std::vector<std::int32_t> offsets(run.size());
    for (std::size_t i = 0; i < run.size(); ++i) {
        const Output& output = outputs[run[i]];
        const std::int64_t channels = state::device_channel_count(store, output.type, output.device);
        // Moves a start back so that the output's whole width fits on the device. With 8 channels
        // and width 2, a start of 8 becomes 6, so the end of a long sequence piles up on the last
        // channels. A negative start, or an output wider than the device, ends at 0.
        offsets[i] = clamp_i32(std::max<std::int64_t>(0, std::min<std::int64_t>(starts[i], channels - widths[i])));
    }
    // All offsets are ready by now, so the list is written once and no longer read through
    // `outputs`.
    store.project().update([&](project::Project& p) {
        for (std::size_t i = 0; i < run.size(); ++i) p.outputs[run[i]].offset = offsets[i];
    });
}

void set_batch_driver(AppStore& store, std::span<const std::uint64_t> positions, std::string_view driver) {
    const auto& outputs = peek_outputs(store);
    // Looks for a real change first, so that choosing the driver already in use causes no write.
    const bool changes = std::any_of(positions.begin(), positions.end(), [&](std::uint64_t at) {
        return at < outputs.size() && outputs[at].type != driver;
    });
    if (!changes) return;
    store.project().update([&](project::Project& p) {
        for (std::uint64_t at : positions) {
            // Outputs already on this driver keep their device and channel, even when others in
            // the batch change.
            if (at >= p.outputs.size() || p.outputs[at].type == driver) continue;
            Output& output = p.outputs[at];
            output.type = std::string(driver);
            // The device name belongs to the old driver, so it goes along with the channel chosen
            // on it.
            output.device.clear();
            output.offset = 0;
        }
    });
}

void set_batch_device(AppStore& store, std::string_view driver, std::span<const std::uint64_t> positions,
                      std::string_view device, bool sequential) {
    const bool to_mono = state::device_channel_count(store, driver, device) <= 1;
    store.project().update([&](project::Project& p) {
        for (std::uint64_t at : positions) {
            if (at >= p.outputs.size()) continue;
            p.outputs[at].device = std::string(device);
            // The mix is only ever forced towards mono; moving to a wider device does not bring
            // stereo back.
            if (to_mono) p.outputs[at].mix = OutputLayout::Mono;
        }
    });
    // Has to follow the update: it reads the new device for the channel count and the new mix for
    // the widths. Starting from 0 discards the channels chosen on the old device.
    assign_output_channels(store, positions, 0, sequential);
}

void set_batch_first_channel(AppStore& store, std::span<const std::uint64_t> positions, std::string_view value,
                             bool sequential) {
    // Text that is no number counts as 0, and the value is then fitted to each device.
    // set_output_channel, by contrast, stores the parsed number as it is.
    assign_output_channels(store, positions, parse_channel_text(value), sequential);
}

void reorder_output(AppStore& store, std::uint64_t from, std::uint64_t to) {
    const std::size_t count = peek_outputs(store).size();
    // Checked before the write, so a move to the same place or from a position that is gone does
    // not touch the store.
    if (from >= count || to >= count || from == to) return;
    store.project().update([&](project::Project& p) { project::move_entry(p.outputs, from, to); });
}

// The positions follow the order of `ids`, not that of the list. Unknown ids are left out, so the
// result can be shorter and must not be paired with `ids` by index.
std::vector<std::uint64_t> read_output_selection(const AppStore& store, std::span<const std::string> ids) {
    std::vector<std::uint64_t> positions;
    outputs_lens(store).with([&](const std::vector<Output>& outputs) {
        // A long selection looks its ids up in a table of first positions, so a page of a
        // thousand selected outputs does not compare every id with every output.
        constexpr std::size_t table_from = 8;
        if (ids.size() < table_from) {
            for (const std::string& id : ids) {
                const auto found =
                    std::find_if(outputs.begin(), outputs.end(), [&](const Output& o) { return o.id == id; });
                if (found != outputs.end()) positions.push_back(static_cast<std::uint64_t>(found - outputs.begin()));
            }
            return;
        }
        // The keys are views of the ids inside `outputs`; the table must not outlive this
        // callback.
        std::unordered_map<std::string_view, std::uint64_t> first_at;
        first_at.reserve(outputs.size());
        // try_emplace keeps the first position when two outputs share an id, which is what the
        // search in the short branch finds as well.
        for (std::size_t i = 0; i < outputs.size(); ++i) first_at.try_emplace(outputs[i].id, i);
        for (const std::string& id : ids) {
            if (const auto found = first_at.find(id); found != first_at.end()) positions.push_back(found->second);
        }
    });
    return positions;
}

std::vector<std::string> output_ids_at(const AppStore& store, std::span<const std::uint64_t> positions) {
    std::vector<std::string> ids;
    outputs_lens(store).with([&](const std::vector<Output>& outputs) {
        for (std::uint64_t at : positions) {
            if (at < outputs.size()) ids.push_back(outputs[at].id);
        }
    });
    return ids;
}

std::vector<std::string> output_ids_in_range(const AppStore& store, std::uint64_t low, std::uint64_t high) {
    std::vector<std::string> ids;
    outputs_lens(store).with([&](const std::vector<Output>& outputs) {
        // Also covers an empty list, where size() - 1 below would wrap around. `high` is inclusive
        // and may lie past the end: with three outputs, 1 to 9 gives the ids at 1 and 2.
        if (low > high || low >= outputs.size()) return;
        const std::uint64_t last = std::min<std::uint64_t>(high, outputs.size() - 1);
        for (std::uint64_t at = low; at <= last; ++at) ids.push_back(outputs[at].id);
    });
    return ids;
}

std::vector<Output> outputs_at(const AppStore& store, std::span<const std::uint64_t> positions) {
    std::vector<Output> copies;
    outputs_lens(store).with([&](const std::vector<Output>& outputs) {
        for (std::uint64_t at : positions) {
            if (at < outputs.size()) copies.push_back(outputs[at]);
        }
    });
    return copies;
}

void remove_output(project::Project& project, std::size_t index) {
    if (index >= project.outputs.size()) return;
    // A copy, because the erase below destroys or overwrites the original string, and the id is
    // still needed for the backups and the default.
    const std::string removed = project.outputs[index].id;
    project.outputs.erase(project.outputs.begin() + static_cast<std::ptrdiff_t>(index));
    for (Output& output : project.outputs) {
        if (output.backup == removed) output.backup.clear();
    }
    if (project.settings.defaultoutput == removed)
        project.settings.defaultoutput = project.outputs.empty() ? std::string() : project.outputs.front().id;
}

std::uint64_t delete_selected_outputs(AppStore& store, std::span<const std::string> ids,
                                      std::span<const std::uint64_t> rows, std::uint64_t current_row) {
    // The row to stand on afterwards. If the current row is deleted, it is the topmost deleted
    // row; otherwise the current row moves up by the number of deleted rows above it. With rows 1
    // and 3, current row 5 gives 3 and current row 3 gives 1.
    std::uint64_t next_row = current_row;
    if (std::find(rows.begin(), rows.end(), current_row) != rows.end())
        next_row = *std::min_element(rows.begin(), rows.end());
    else
        next_row -= static_cast<std::uint64_t>(
            std::count_if(rows.begin(), rows.end(), [&](auto r) { return r < current_row; }));

    // Which outputs go, by their position now: the row an id was asked about when it still holds
    // that id, so of two outputs sharing an id the one the operator chose goes; else the first
    // output with the id that is not going already (the list changed while the alert was open).
    const auto& outputs = peek_outputs(store);
    // Marks outputs already chosen, so an id that appears twice in `ids` takes two different
    // outputs, or one if there is no second.
    std::vector<bool> going(outputs.size(), false);
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        std::size_t at = outputs.size();
        if (i < rows.size() && rows[i] < outputs.size() && !going[rows[i]] && outputs[rows[i]].id == ids[i]) {
            at = static_cast<std::size_t>(rows[i]);
        } else {
            for (std::size_t j = 0; j < outputs.size(); ++j) {
                if (!going[j] && outputs[j].id == ids[i]) {
                    at = j;
                    break;
                }
            }
        }
        // `at` still has its starting value, so no output left has this id and the entry is passed
        // over.
        if (at == outputs.size()) continue;
        going[at] = true;
        order.push_back(at);
    }
    // Nothing to delete means no write, but the row worked out above is still returned.
    if (order.empty()) return next_row;

    // One pass instead of one removal after another, with the same outcome: every backup that
    // named a removed id is emptied, and a default output that was removed becomes the first
    // output left (each one-by-one repair would have named an output that is either removed
    // later, and repaired again, or the first one left).
    std::unordered_set<std::string> removed_ids;
    // The ids are copied out now because the update moves the outputs away. `going` stays valid
    // inside it, as the list has not been written since it was filled.
    for (std::size_t at : order) removed_ids.insert(outputs[at].id);
    store.project().update([&](project::Project& p) {
        const bool default_removed = removed_ids.contains(p.settings.defaultoutput);
        std::vector<Output> kept;
        // Cannot go below zero: `going` lets each position into `order` only once.
        kept.reserve(p.outputs.size() - order.size());
        for (std::size_t j = 0; j < p.outputs.size(); ++j) {
            if (!going[j]) kept.push_back(std::move(p.outputs[j]));
        }
        for (Output& output : kept) {
            if (removed_ids.contains(output.backup)) output.backup.clear();
        }
        p.outputs = std::move(kept);
        // Comes after the new list is in place, since the first output left is its front.
        if (default_removed) p.settings.defaultoutput = p.outputs.empty() ? std::string() : p.outputs.front().id;
    });
    return next_row;
}

bool set_output_name(AppStore& store, std::string_view id, std::string name) {
    return edit_output(store, id, [&](Output& o) { o.name = std::move(name); });
}

bool set_output_driver(AppStore& store, std::string_view id, std::string_view driver) {
    const Output* output = find_output(store, id);
    if (!output) return false;
    // Choosing the same driver again succeeds without a write and so keeps the device and channel,
    // which the edit below would clear.
    if (output->type == driver) return true;
    return edit_output(store, id, [&](Output& o) {
        o.type = std::string(driver);
        o.device.clear();
        o.offset = 0;
    });
}

bool set_output_device(AppStore& store, std::string_view id, std::string device) {
    const Output* output = find_output(store, id);
    if (!output) return false;
    // Asked before the edit, because `device` is moved into the output there and the driver is
    // read through a pointer into the list.
    const bool to_mono = state::device_channel_count(store, output->type, device) < 2;
    return edit_output(store, id, [&](Output& o) {
        o.device = std::move(device);
        o.offset = 0;
        if (to_mono) o.mix = OutputLayout::Mono;
    });
}

bool set_output_mix(AppStore& store, std::string_view id, std::string_view value) {
    const OutputLayout mix = state::mix_from_text(value);
    return edit_output(store, id, [&](Output& o) {
        o.mix = mix;
        // A starting channel that fitted the old width need not fit the new one, so it goes back
        // to 0.
        o.offset = 0;
    });
}

bool set_output_channel(AppStore& store, std::string_view id, std::string_view value) {
    const std::int32_t offset = parse_channel_text(value);
    return edit_output(store, id, [&](Output& o) { o.offset = offset; });
}

bool set_output_backup(AppStore& store, std::string_view id, std::string backup) {
    return edit_output(store, id, [&](Output& o) { o.backup = std::move(backup); });
}

bool set_output_volume(AppStore& store, std::string_view id, double position) {
    // NaN has to be caught here, because std::clamp would hand it through unchanged; infinities do
    // end up at 0 or 1.
    if (std::isnan(position)) return false;
    const double p = std::clamp(position, 0.0, 1.0);
    // The position is squared to get the gain, so the middle of the range, 0.5, gives 0.25. The
    // cap applies to the gain, not to the position.
    const double gain = std::min(p * p, loudest_output_gain);
    if (!edit_output(store, id, [&](Output& o) { o.volume = gain; })) return false;
    // Reached only when the project holds the output; running playback then gets the same gain as
    // was stored.
    playback::set_live_output_volume(store.peek().live_playback, id, gain);
    return true;
}

// The id is not checked against the list; default_output falls back to the first output when none
// has it.
void set_default_output(AppStore& store, std::string id) {
    store.project().update([&](project::Project& p) { p.settings.defaultoutput = std::move(id); });
}

bool reset_output_error_counters(AppStore& store, std::string_view id) {
    const Output* output = find_output(store, id);
    if (!output) return false;
    playback::reset_dropout_counters(dropout_counters_key(*output));
    // The counts held in the store are separate from the engine's, so they are set to zero in a
    // second step.
    const auto status = store.field(&state::GlobalStore::device_status, state::StoreField::device_status);
    const auto& shown = status.peek().outputs;
    const auto found = shown.find(id);
    // No counts are held for this output, which is still a success. Going on would make the []
    // below create an entry.
    if (found == shown.end()) return true;
    // The key is copied before the update, so the write does not depend on an iterator into the
    // map it changes.
    const std::string key = found->first;
    status.update([&](state::PlaybackDeviceStatus& s) {
        playback::OutputStatus& counts = s.outputs[key];
        counts.buffer_dropouts = 0;
        counts.network_dropouts = 0;
        counts.disk_dropouts = 0;
    });
    return true;
}

void request_device_refresh(AppStore& store) {
    auto& events = store.services().main_window_events;
    // A missing channel and a failed send are treated alike: both end in the warning, and the
    // caller is not told.
    if (events && events->send(DevicesChangedEvent{})) return;
    TLOG_WARN(output_edits_log_target, "refresh devices not sent: {}", "the main window's event channel is closed");
}

}  // namespace tolvane::engine::project_ops
