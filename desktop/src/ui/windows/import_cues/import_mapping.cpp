/*
 * Names the source project's outputs and devices for display and makes the first guess of where
 * each one goes. The guesses are built on the display names: every reference used by a source cue
 * is resolved to a name, and that name is looked up among the open show's records. Nothing is kept
 * between calls, and the results are copies.
 */
#include "ui/windows/import_cues/import_mapping.hpp"

#include <algorithm>
#include <numeric>

#include "engine/project/ops/cue_import.hpp"

namespace tolvane::ui::windows::import_cues {

namespace {

// Returns a pointer into the caller's records, or null when no id matches; it is valid only while
// those records stay in place.
template <class Record>
const Record* with_id(std::span<const Record> records, const std::string& id) {
    const auto found = std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.id == id; });
    return found == records.end() ? nullptr : &*found;
}

// The first match wins and the comparison is exact. An empty name is no special case: it matches a
// record whose name is empty too.
template <class Record>
const Record* with_name(std::span<const Record> records, const std::string& name) {
    const auto found = std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.name == name; });
    return found == records.end() ? nullptr : &*found;
}

// Stands for "all cues picked": three cues give 0, 1, 2, and no cues give an empty list.
std::vector<std::size_t> every_position(const engine::project::Project& source) {
    std::vector<std::size_t> positions(source.cues.size());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    return positions;
}

}  // namespace

std::string output_display_name(const engine::project::Project& source, const std::string& id) {
    if (const auto* output = with_id<engine::Output>(source.outputs, id)) return output->name;
    for (const engine::Cue& cue : source.cues) {
        for (const engine::Track& track : cue.tracks) {
            const std::string* output = nullptr;
            const std::string* recorded = nullptr;
            if (const auto* audio = track.audio()) output = &audio->output, recorded = &audio->outputname;
            else if (const auto* click = track.click()) output = &click->output, recorded = &click->outputname;
            // A matching track without a recorded name does not end the search; a later track or
            // cue may still supply one.
            if (output != nullptr && *output == id && !recorded->empty()) return *recorded;
        }
    }
    return id;
}

std::string device_display_name(const engine::project::Project& source, const std::string& id) {
    if (const auto* device = with_id<engine::ControlDevice>(source.control_devices, id)) return device->name;
    if (const auto* device = with_id<engine::MidiDevice>(source.mididevices, id)) return device->name;
    return id;
}

ImportMapping initial_output_mapping(const engine::project::Project& source,
                                     std::span<const engine::Output> outputs) {
    ImportMapping mapping;
    for (const std::string& id : engine::project_ops::output_refs_of_cues(source.cues, every_position(source))) {
        // If source output o1 is "Main" and the open show has x7 "main" and x9 "Main", o1 maps to
        // x9.
        const auto* same = with_name(outputs, output_display_name(source, id));
        mapping.emplace(id, same ? same->id : std::string(import_new));
    }
    return mapping;
}

ImportMapping initial_device_mapping(const engine::project::Project& source,
                                     std::span<const engine::ControlDevice> controls,
                                     std::span<const engine::MidiDevice> midis) {
    ImportMapping mapping;
    for (const std::string& id :
         engine::project_ops::control_device_refs_of_cues(source.cues, every_position(source))) {
        const std::string name = device_display_name(source, id);
        std::string target(import_new);
        // A control device wins over a MIDI device of the same name; with neither, the target
        // stays import_new.
        if (const auto* control = with_name(controls, name)) target = control->id;
        else if (const auto* midi = with_name(midis, name)) target = midi->id;
        mapping.emplace(id, std::move(target));
    }
    return mapping;
}

}  // namespace tolvane::ui::windows::import_cues
