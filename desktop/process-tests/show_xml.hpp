#pragma once
// The project files process tests give the desk, built from their elements: the project with its
// outputs and cues, an output, a cue with its tracks, an audio track, a control track. Each element carries every
// attribute the desk writes, in its order, so a show reads as a saved one. Header only.
#include <string>

namespace process_test_support {

// `default_output` empty: a project without a default output. `groups`: `group_xml` elements.
inline std::string project_xml(const std::string& outputs, const std::string& cues,
                               const std::string& default_output = "", const std::string& tags = "<tags/>",
                               const std::string& groups = "") {
    const std::string settings =
        default_output.empty() ? "<settings/>" : "<settings defaultoutput=\"" + default_output + "\"/>";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<project version=\"1795892072\" "
           "versiondisplay=\"2026.11.28-1954\">\n" + settings + tags +
           (groups.empty() ? "<groups/>" : "<groups>" + groups + "</groups>") +
           (outputs.empty() ? "<outputs/>" : "<outputs>" + outputs + "</outputs>") +
           "<control_devices/><timecodes/><mididevices/>\n<cues>\n" + cues + "</cues>\n</project>\n";
}

// `device` as the desk stores it ("wasapi:<sink>"), empty for none.
inline std::string output_xml(const std::string& id, const std::string& name, const std::string& device = "") {
    return "<output name=\"" + name + "\" id=\"" + id + "\" editable=\"True\" type=\"WASAPI\" mix=\"Stereo\" "
           "offset=\"0\" device=\"" + device + "\" backup=\"\" volume=\"1\"/>";
}

inline std::string group_xml(const std::string& id, const std::string& name, unsigned color) {
    return "<group name=\"" + name + "\" id=\"" + id + "\" color=\"" + std::to_string(color) + "\"/>";
}

// `group`: a group's id, empty for none.
inline std::string cue_xml(const std::string& id, const std::string& name, int number, const std::string& tracks,
                           const std::string& text = "", bool loop = false, const std::string& group = "",
                           bool pinned = false) {
    return "<cue name=\"" + name + "\" id=\"" + id + "\" number=\"" + std::to_string(number) + "\" loop=\"" +
           (loop ? "True" : "False") + "\" randomize=\"False\" locked=\"False\" " +
           (pinned ? "pinned=\"True\" " : "") + "autostart=\"False\" starttime=\"00:00:00\" "
           "endtime=\"00:00:00\" text=\"" + text + "\" group=\"" + group + "\"><tracks>" + tracks + "</tracks></cue>\n";
}

struct AudioTrackXml {
    std::string id;
    std::string name;
    std::string path;
    std::string relpath;
    std::string output = "out-1";
    std::string output_name = "Main";
    std::string volume = "1";
};

// Not yet analysed: no source information and no checksum, as a track a user has just added.
inline std::string audio_xml(const AudioTrackXml& t) {
    return "<audio name=\"" + t.name + "\" id=\"" + t.id + "\" trigger=\"ImmediateWithDelay\" delay=\"00:00:00\" "
           "marker=\"0\" checksum=\"00000000\" path=\"" + t.path + "\" relpath=\"" + t.relpath + "\" output=\"" +
           t.output + "\" outputname=\"" + t.output_name + "\" volume=\"" + t.volume +
           "\" start=\"00:00:00\" end=\"00:00:00\" fadein=\"00:00:00\" fadeout=\"00:00:00\" fadeincurve=\"Linear\" "
           "fadeoutcurve=\"Linear\" syncmarker=\"0\" syncclick=\"\" syncbeats=\"4\" syncoffset=\"0\"/>";
}

// A custom OSC command on no device; `tags` the track's conditions (`<tag .../>` elements).
inline std::string control_xml(const std::string& id, const std::string& name, const std::string& command,
                               const std::string& tags = "") {
    return "<control name=\"" + name + "\" id=\"" + id + "\" trigger=\"ImmediateWithDelay\" delay=\"00:00:00\" "
           "marker=\"0\" device=\"\" cmd_family=\"Resolume\" cmd_type=\"Custom\" cmd_value=\"" + command + "\"" +
           (tags.empty() ? "/>" : "><tags>" + tags + "</tags></control>");
}

}  // namespace process_test_support
