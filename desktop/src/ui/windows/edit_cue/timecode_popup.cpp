// The timecode form: ties the cue to one of the project's timecode sources, as the source it runs
// while it plays (an output controlled as "Cue Triggered") or as the one whose clock fires it
// (any other source). It only edits the cue's fields; the three times are kept whatever source is
// chosen, so switching away and back shows them again.
#include <algorithm>
#include <utility>
#include <vector>

#include "components/dropdown/dropdown.hpp"
#include "engine/devices.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/timecode_input/timecode_input.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/edit_cue/cue_toolbar_popups.hpp"

namespace tolvane::ui::windows::edit_cue {
namespace {

namespace tc_input = components::timecode_input;
using engine::Cue;
using engine::TimecodeSource;

reactive::Lens<std::vector<TimecodeSource>> timecode_sources(engine::state::AppStore& store) {
    return store.project().field(&engine::project::Project::timecodes, engine::state::project_timecodes_step);
}

const TimecodeSource* source_with_id(const std::vector<TimecodeSource>& sources, const std::string& id) {
    const auto found =
        std::find_if(sources.begin(), sources.end(), [&](const TimecodeSource& s) { return s.id == id; });
    return found == sources.end() ? nullptr : &*found;
}

// The field's frame rate: its source's, or 25 fps for an id no source has.
engine::FrameRate source_fps(const std::vector<TimecodeSource>& sources, const std::string& id) {
    const TimecodeSource* source = source_with_id(sources, id);
    return source != nullptr ? source->fps : engine::FrameRate::Fps25;
}

reactive::VNode time_field(const EditedCue& cue, core::Duration value, engine::FrameRate fps,
                           core::Duration Cue::*member, std::uint32_t step) {
    reactive::Callback<core::Duration> on_change =
        reactive::use_callback<core::Duration>([cue, member, step](core::Duration d) { cue.write(member, step, d); });
    return reactive::component(tc_input::timecode_input,
                               tc_input::TimecodeInputProps{value, fps, std::move(on_change)});
}

}  // namespace

reactive::Element timecode_popup(const EditCueProps& props) {
    const EditedCue& cue = use_edited_cue(props);
    const auto lens = cue.rendered();
    const std::vector<TimecodeSource> sources = timecode_sources(*props.store).read();
    const auto text = [&](std::string Cue::*member, std::uint32_t step) {
        return lens ? lens->field(member, step).read() : std::string();
    };
    const auto time = [&](core::Duration Cue::*member, std::uint32_t step) {
        return lens ? lens->field(member, step).read() : core::Duration{};
    };
    const std::string run_source = text(&Cue::tcrunsource, cue_step::tcrunsource);
    const std::string trigger_source = text(&Cue::tctriggersource, cue_step::tctriggersource);

    controls::DropdownSelectHandler choose =
        reactive::use_callback<controls::DropdownOption>([cue](controls::DropdownOption chosen) {
            const std::vector<TimecodeSource>& all = timecode_sources(*cue.store()).peek();
            const TimecodeSource* source = source_with_id(all, chosen.value);
            const bool runs = source != nullptr && source->kind == engine::TimecodeKind::Output &&
                              source->control == engine::TimecodeControl::CueTriggered;
            cue.update([&](Cue& c) {
                c.tcrunsource = runs ? chosen.value : std::string();
                c.tctriggersource = runs ? std::string() : chosen.value;
            });
        });
    // Every field's hook runs on every render, shown or not, so the hooks keep their order.
    reactive::VNode trigger_at =
        time_field(cue, time(&Cue::tctriggertime, cue_step::tctriggertime), source_fps(sources, trigger_source),
                   &Cue::tctriggertime, cue_step::tctriggertime);
    reactive::VNode run_from = time_field(cue, time(&Cue::tcrunstart, cue_step::tcrunstart),
                                          source_fps(sources, run_source), &Cue::tcrunstart, cue_step::tcrunstart);
    reactive::VNode preroll = time_field(cue, time(&Cue::tcpreroll, cue_step::tcpreroll),
                                         source_fps(sources, run_source), &Cue::tcpreroll, cue_step::tcpreroll);
    if (!lens) return reactive::placeholder();

    controls::DropdownProps source_list;
    source_list.options.push_back({"", "None"});
    for (const TimecodeSource& s : sources) source_list.options.push_back({s.id, s.name});
    source_list.value = run_source.empty() ? trigger_source : run_source;
    source_list.on_select = std::move(choose);

    const auto row = [](bool shown, std::string label, reactive::VNode control) {
        return std::pair{shown ? form_label(std::move(label)) : reactive::placeholder(),
                         shown ? std::move(control) : reactive::placeholder()};
    };
    auto [trigger_label, trigger_control] = row(!trigger_source.empty(), "Trigger At", std::move(trigger_at));
    auto [run_label, run_control] = row(!run_source.empty(), "Run From", std::move(run_from));
    auto [preroll_label, preroll_control] = row(!run_source.empty(), "Preroll", std::move(preroll));
    return reactive::el("div")
        .cls("grid-2-stretch center-2 popup-form")
        .child(form_label("Source"))
        .child(reactive::component(controls::dropdown, std::move(source_list)))
        .child(std::move(trigger_label))
        .child(std::move(trigger_control))
        .child(std::move(run_label))
        .child(std::move(run_control))
        .child(std::move(preroll_label))
        .child(std::move(preroll_control));
}

}  // namespace tolvane::ui::windows::edit_cue
