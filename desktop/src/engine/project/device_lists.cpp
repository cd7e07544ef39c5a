#include "engine/project/device_lists.hpp"

#include <algorithm>
#include <string>

#include "core/record_id.hpp"
#include "engine/text.hpp"

namespace tolvane::engine::project {

std::string add_output(Project& project, std::string name, bool mono) {
    Output output = new_output(std::move(name));
    output.mix = mono ? OutputLayout::Mono : OutputLayout::Stereo;
    std::string id = output.id;
    if (project.outputs.empty()) project.settings.defaultoutput = id;
    project.outputs.push_back(std::move(output));
    return id;
}

std::string new_output_name(const Project& project) {
    for (std::size_t n = 1;; ++n) {
        std::string name = "New Output " + std::to_string(n);
        bool taken = std::any_of(project.outputs.begin(), project.outputs.end(),
                                 [&](const Output& o) { return o.name == name; });
        if (!taken) return name;
    }
}

std::string add_new_output(Project& project) { return add_output(project, new_output_name(project), false); }

void add_midi_device(Project& project) {
    MidiDevice device;
    device.id = core::new_record_id();
    device.name = "MIDI " + std::to_string(project.mididevices.size() + 1);
    device.kind = MidiDeviceKind::Port;
    device.port = 5008;
    device.listen = false;
    project.mididevices.push_back(std::move(device));
}

void add_control_device(Project& project) {
    ControlDevice device;
    device.id = core::new_record_id();
    device.name = "New Control Device";
    device.kind = DeviceNone{};
    project.control_devices.push_back(std::move(device));
}

void add_timecode_source(Project& project) {
    TimecodeSource source;
    source.id = core::new_record_id();
    source.name = "Timecode " + std::to_string(project.timecodes.size() + 1);
    source.kind = TimecodeKind::Output;
    source.fps = FrameRate::Fps25;
    source.control = TimecodeControl::Remote;
    source.freewheel = core::Duration::from_secs(1);
    source.channel = 0;
    source.artnet = false;
    project.timecodes.push_back(std::move(source));
}

void remove_midi_device(Project& project, std::size_t index) {
    if (index >= project.mididevices.size()) return;
    std::string id = std::move(project.mididevices[index].id);
    project.mididevices.erase(project.mididevices.begin() + static_cast<std::ptrdiff_t>(index));
    for (auto& source : project.timecodes) {
        if (source.midi == id) source.midi.clear();
        if (source.host == "MIDI" && source.device == id) source.device.clear();
    }
}

void remove_control_device(Project& project, std::size_t index) {
    if (index >= project.control_devices.size()) return;
    project.control_devices.erase(project.control_devices.begin() + static_cast<std::ptrdiff_t>(index));
}

void remove_timecode_source(Project& project, std::size_t index) {
    if (index >= project.timecodes.size()) return;
    std::string id = std::move(project.timecodes[index].id);
    project.timecodes.erase(project.timecodes.begin() + static_cast<std::ptrdiff_t>(index));
    for (auto& cue : project.cues) {
        if (cue.tcrunsource == id) cue.tcrunsource.clear();
        if (cue.tctriggersource == id) cue.tctriggersource.clear();
    }
}

std::vector<std::size_t> toggle_timecode_control(Project& project, std::string_view source_id) {
    const auto source = std::find_if(project.timecodes.begin(), project.timecodes.end(),
                                     [&](const TimecodeSource& s) { return s.id == source_id; });
    if (source == project.timecodes.end()) return {};
    const bool now_remote = source->control == TimecodeControl::CueTriggered;
    source->control = now_remote ? TimecodeControl::Remote : TimecodeControl::CueTriggered;

    std::vector<std::size_t> kept_other;
    for (std::size_t i = 0; i < project.cues.size(); ++i) {
        Cue& cue = project.cues[i];
        std::string& from = now_remote ? cue.tcrunsource : cue.tctriggersource;
        std::string& to = now_remote ? cue.tctriggersource : cue.tcrunsource;
        if (from != source_id) continue;
        from.clear();
        if (to.empty() || to == source_id) {
            to = source_id;
        } else {
            kept_other.push_back(i);
        }
    }
    return kept_other;
}

TagAdd add_tag(Project& project, std::string_view typed) {
    std::string_view name = trim_unicode_space(typed);
    if (name.empty()) return TagAdd::Blank;
    if (std::any_of(project.tags.begin(), project.tags.end(), [&](const Tag& t) { return t.name == name; })) {
        return TagAdd::Duplicate;
    }
    project.tags.push_back(Tag{core::new_record_id(), std::string(name), false});
    return TagAdd::Added;
}

void rename_tag(Tag& tag, std::string_view typed) {
    const std::string_view name = trim_unicode_space(typed);
    if (!name.empty()) tag.name = std::string(name);
}

void remove_tag(Project& project, std::string_view id) {
    std::erase_if(project.tags, [&](const Tag& t) { return t.id == id; });
    for (Cue& cue : project.cues) {
        for (Track& track : cue.tracks) {
            std::erase_if(track.tags, [&](const TrackTag& c) { return c.id == id; });
        }
    }
}

namespace {
template <class List>
auto first_condition(List& conditions, std::string_view tag_id) {
    return std::find_if(conditions.begin(), conditions.end(), [&](const TrackTag& c) { return c.id == tag_id; });
}
}  // namespace

TagCondition tag_condition(const std::vector<TrackTag>& conditions, std::string_view tag_id) {
    const auto it = first_condition(conditions, tag_id);
    if (it == conditions.end()) return TagCondition::NotRequired;
    return it->requiresactive ? TagCondition::RequiresOn : TagCondition::RequiresOff;
}

void toggle_tag_condition(std::vector<TrackTag>& conditions, std::string_view tag_id) {
    if (std::erase_if(conditions, [&](const TrackTag& c) { return c.id == tag_id; }) > 0) return;
    conditions.push_back(TrackTag{std::string(tag_id), false});
}

void flip_tag_requirement(std::vector<TrackTag>& conditions, std::string_view tag_id) {
    const auto it = first_condition(conditions, tag_id);
    if (it != conditions.end()) it->requiresactive = !it->requiresactive;
}

bool compare_tags(const Tag& a, const Tag& b) noexcept {
    // std::char_traits<char> compares as unsigned char, and a prefix sorts first.
    return a.name < b.name;
}

std::vector<std::size_t> sort_tags(const std::vector<Tag>& tags) {
    std::vector<std::size_t> order(tags.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return compare_tags(tags[a], tags[b]); });
    return order;
}

}  // namespace tolvane::engine::project
