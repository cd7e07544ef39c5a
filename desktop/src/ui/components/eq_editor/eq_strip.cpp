/*
 * Builds the strip's nodes from a snapshot of the equaliser and turns the user's actions into
 * edits of the current one. The controls show values read at render time, while their handlers
 * keep a copy of the links and, for a band, its index, and reach the equaliser through the links
 * when they fire. Dropdown choices travel as text that is parsed back into a type, cut or slope;
 * text that does not parse changes nothing. Which controls a band gets depends on the type groups
 * in eq_maths.
 */
#include "ui/components/eq_editor/eq_strip.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "assets/assets.hpp"
#include "components/button/button.hpp"
#include "components/dropdown/dropdown.hpp"
#include "components/stepper/stepper.hpp"
#include "reactive/component.hpp"
#include "ui/components/eq_editor/eq_maths.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::eq_editor {

namespace {

// The space after each middle dot also ends its hex escape; without it, the d of "drag" would be
// read as another hex digit.
constexpr const char* help_text =
    "Click the graph to add a band \xC2\xB7 drag to move \xC2\xB7 wheel = Q / slope \xC2\xB7 double-click = remove";

reactive::VNode label(std::string text) { return el("div").cls("label").text(std::move(text)).build(); }

reactive::VNode button(controls::ButtonProps props) { return reactive::component(controls::default_button, std::move(props)); }

// apply is a plain function pointer, so the setters passed in cannot capture anything. on_change
// holds copies because it runs after this function has returned.
reactive::VNode stepper(const Links& links, std::size_t i, double value, double step, void (*apply)(Band&, double)) {
    controls::StepperProps props;
    props.value = value;
    props.step = step;
    props.decimals = 1;
    props.on_change = [links, i, apply](double v) { edit_band(*links, i, [&](Band& b) { apply(b, v); }); };
    return reactive::component(controls::default_stepper, std::move(props));
}

// on_text receives the option's value, not its label: choosing "24 dB/oct" hands over "24", which
// slope_from can read.
template <class F>
reactive::VNode dropdown(std::vector<controls::DropdownOption> options, std::string value, F&& on_text) {
    controls::DropdownProps props;
    props.options = std::move(options);
    props.value = std::move(value);
    props.on_select = [f = std::forward<F>(on_text)](controls::DropdownOption chosen) { f(chosen.value); };
    return reactive::component(controls::dropdown, std::move(props));
}

// The type's text is both value and label, so band_type_from must accept whatever band_type_text
// gives. A new BandType can be chosen here only once it is added to this list.
std::vector<controls::DropdownOption> type_options() {
    std::vector<controls::DropdownOption> options;
    for (BandType type : {BandType::Peak, BandType::LowShelf, BandType::HighShelf, BandType::LowCut, BandType::HighCut,
                          BandType::Notch, BandType::Tilt}) {
        const std::string name(band_type_text(type));
        options.push_back({name, name});
    }
    return options;
}

std::vector<controls::DropdownOption> slope_options(const Band& band) {
    std::vector<controls::DropdownOption> options;
    for (std::uint8_t s : allowed_slopes(band)) options.push_back({std::to_string(s), fmt::format("{} dB/oct", s)});
    return options;
}

// i counts from 0 and the label from 1: index 0 reads "Band 1".
void band_section(reactive::ElementBuilder& strip, const Links& links, const Band& band, std::size_t i) {
    strip.child(label(fmt::format("Band {}", i + 1)));
    strip.child(dropdown(type_options(), std::string(band_type_text(band.type)), [links, i](const std::string& text) {
        const auto type = band_type_from(text);
        // with_type rather than a bare assignment, because the Q may have to follow the type: Peak
        // to LowShelf also sets Q to 0.707.
        if (type) edit_band(*links, i, [&](Band& b) { b = with_type(b, *type); });
    }));
    strip.child(label("Hz"));
    // The step follows the frequency at render time: 50 at 1000 Hz, 100 at 2000 Hz.
    strip.child(stepper(links, i, band.freq, frequency_step(band.freq),
                        [](Band& b, double v) { b.freq = static_cast<float>(v); }));
    // The groups overlap, so these are separate tests and not one choice: Peak gets gain and Q,
    // Notch only Q, Tilt gain and slope, a cut its kind and slope.
    if (shows_gain(band.type)) {
        strip.child(label("dB"));
        // The limit is wider than the graph's 18 dB, so a band can hold +20 dB while its handle
        // rests on the top edge.
        strip.child(stepper(links, i, band.gain, 0.5, [](Band& b, double v) {
            b.gain = static_cast<float>(std::clamp(v, -24.0, 24.0));
        }));
    }
    if (wheel_changes_q(band.type)) {
        strip.child(label("Q"));
        strip.child(stepper(links, i, band.q, 0.1, [](Band& b, double v) { b.q = static_cast<float>(v); }));
    }
    if (shows_cut(band.type)) {
        strip.child(dropdown({{"Butterworth", "Butterworth"}, {"LinkwitzRiley", "LinkwitzRiley"}},
                             std::string(cut_text(band.cut)), [links, i](const std::string& text) {
                                 const auto cut = cut_from(text);
                                 // Only the cut is set here. A slope the new kind does not allow,
                                 // such as 18 under LinkwitzRiley, is left to the rule in
                                 // normalised, which makes it 12.
                                 if (cut) edit_band(*links, i, [&](Band& b) { b.cut = *cut; });
                             }));
    }
    if (wheel_steps_slope(band.type)) {
        strip.child(dropdown(slope_options(band), std::to_string(band.slope), [links, i](const std::string& text) {
            const auto slope = slope_from(text);
            if (slope) edit_band(*links, i, [&](Band& b) { b.slope = *slope; });
        }));
    }
    controls::ButtonProps on;
    on.label = "On";
    on.tooltip = "Enable / bypass this band";
    on.toggled = band.enabled;
    // Flips the switch as it stands at the click, not the value this strip was rendered with.
    on.onclick = [links, i](reactive::Event&) { edit_band(*links, i, [](Band& b) { b.enabled = !b.enabled; }); };
    strip.child(button(std::move(on)));
    controls::ButtonProps remove;
    remove.icon = &shared_ui::asset("icons/x.svg");
    remove.tooltip = "Remove band";
    remove.onclick = [links, i](reactive::Event&) {
        auto eq = current_eq(*links);
        // The index dates from the render, so it is checked against the current list before
        // erasing.
        if (!eq || i >= eq->band.size()) return;
        // Later bands move down one place: with index 1 of three removed, the old index 2 becomes
        // 1. The selection is therefore cleared before the change is emitted, or it would name the
        // neighbour.
        eq->band.erase(eq->band.begin() + static_cast<std::ptrdiff_t>(i));
        (void)links->selected.set_if_different(std::nullopt);
        emit_eq_change(*links, std::move(*eq));
    };
    strip.child(button(std::move(remove)));
}

}  // namespace

reactive::VNode eq_strip(const Links& links, const Equalizer& eq, std::optional<std::size_t> selected) {
    auto strip = el("div").cls("horizontal eq-strip");
    controls::ButtonProps whole;
    whole.label = "EQ";
    whole.tooltip = "Bypass / enable the whole EQ";
    whole.toggled = eq.enabled;
    whole.onclick = [links](reactive::Event&) { toggle_whole_eq(*links); };
    strip.child(button(std::move(whole)));
    controls::ButtonProps clear;
    clear.icon = &shared_ui::asset("icons/rotate-ccw.svg");
    clear.tooltip = "Remove all bands";
    clear.onclick = [links](reactive::Event&) { remove_all_bands(*links); };
    strip.child(button(std::move(clear)));
    // An index past the end falls back to the help text instead of reading outside the list.
    if (selected && *selected < eq.band.size()) {
        band_section(strip, links, eq.band[*selected], *selected);
    } else {
        strip.child(el("div").cls("label placeholder").text(help_text));
    }
    return strip.build();
}

}  // namespace tolvane::ui::components::eq_editor
