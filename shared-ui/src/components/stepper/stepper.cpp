/*
 * Draws the number input and its two buttons, and carries typed text to the parent. Each input
 * event stores the text as pending; change, Enter, focus-out or the removal of the stepper turns
 * it into a number for `on_change`, and the parent's answer comes back as a new `value`. An effect
 * then writes that value into the page by script, because the input itself is given its text only
 * as an initial value.
 */
#include "components/stepper/stepper.hpp"

#include <fmt/format.h>

#include <atomic>
#include <memory>
#include <utility>

#include "components/button/button.hpp"
#include "components/popup_button/popup_panel.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "reactive/mounted_element.hpp"
#include "utility/number_text.hpp"

namespace shared_ui::components {
namespace {

std::atomic<std::uint64_t> next_stepper_number{0};

// What the instance needs after its last render: the parent's newest handler and the text typed
// since the last commit.
struct StepperState {
    reactive::Callback<double> on_change;
    // None when nothing typed is waiting; an empty string is waiting text that reports nothing.
    std::optional<std::string> pending;
};

void commit(const reactive::Callback<double>& on_change, std::optional<std::string> text) {
    if (!text) return;
    if (std::optional<double> number = parse_stepper_number(*text)) on_change(*number);
}

}  // namespace

reactive::Element default_stepper(const StepperProps& props) {
    using namespace reactive;
    const std::string& id =
        use_hook([] { return "stepper-input-" + std::to_string(next_stepper_number.fetch_add(1)); });
    const std::string text = stepper_value_text(props.value, props.decimals, props.disabled);
    ReadSignal<std::string> value_text = use_reactive(text);
    std::shared_ptr<StepperState> state = use_hook([] { return std::make_shared<StepperState>(); });
    // Renewed at every render, so that the commit on removal calls the parent's latest handler.
    state->on_change = props.on_change;
    // The exchange empties the pending text as it is taken, so a later focus-out or removal does
    // not report it again.
    use_drop([state] { commit(state->on_change, std::exchange(state->pending, std::nullopt)); });

    // A focused field is left alone, or a new value would overwrite what is being typed. If the
    // parent turns 150 into 100 while the field has the focus, 150 stays until focus-out writes
    // 100.
    use_effect([value_text, id] {
        const std::string shown = value_text.read();
        const std::string el = script_json_string(id);
        const std::string value = script_json_string(shown);
        (void)eval("{ const el = document.getElementById(" + el +
                   "); if (el && el !== document.activeElement && el.value !== " + value + ") el.value = " + value +
                   "; }");
    });

    const double value = props.value;
    const double step = props.step;
    const bool disabled = props.disabled;
    const Callback<double> on_change = props.on_change;
    // The buttons are not told that the stepper is disabled; this test is what stops them.
    EventHandler minus = use_event_handler([=](Event&) {
        if (!disabled) on_change(value - step);
    });
    EventHandler plus = use_event_handler([=](Event&) {
        if (!disabled) on_change(value + step);
    });
    EventHandler on_input = use_event_handler([state](Event& event) {
        const auto* form = event.data<FormData>();
        state->pending = form ? form->value : std::string();
    });
    // The event carries the whole text, so the pending copy is dropped first and the focus-out
    // that follows has nothing left to commit.
    EventHandler on_change_event = use_event_handler([state, on_change](Event& event) {
        state->pending.reset();
        if (const auto* form = event.data<FormData>()) commit(on_change, form->value);
    });
    const PopupPanel* panel = use_popup_panel();
    EventHandler on_key_down = use_event_handler([state, on_change, panel](Event& event) {
        const auto* key = event.data<KeyboardData>();
        // An Enter or Escape pressed during input-method composition belongs to the composition.
        if (!key || key->is_composing) return;
        if (key->key == "Enter") commit(on_change, std::exchange(state->pending, std::nullopt));
        // In a popup, Escape closes the panel (popup_panel.hpp) and drops the number typed, which
        // the closing would otherwise commit as the stepper leaves the page.
        if (key->key == "Escape" && panel) state->pending.reset();
    });
    EventHandler on_focus_out = use_event_handler([state, on_change, id, text](Event&) {
        // `text` is from a render before this commit: with 5 shown and 7 pending, 7 is reported
        // and 5 written back, and the effect shows 7 once the parent passes it.
        commit(on_change, std::exchange(state->pending, std::nullopt));
        // Back to the committed text even when the parent keeps its value.
        (void)eval("{ const el = document.getElementById(" + script_json_string(id) +
                   "); if (el) el.value = " + script_json_string(text) + "; }");
    });

    const auto button = [](const char* icon, EventHandler onclick) {
        ButtonProps b;
        b.flat = FlatStyle::Flat;
        b.icon = &asset(icon);
        b.align = LabelAlign::Center;
        b.onclick = std::move(onclick);
        return component(default_button, std::move(b));
    };
    return el("div")
        .cls(fmt::format("horizontal stepper-wrapper {} {}", disabled ? "disabled" : "",
                         props.fill ? "stepper-fill" : ""))
        .child(el("div").cls("stepper-button-left").child(button("icons/minus.svg", minus)))
        .child(el("input")
                   .cls("stepper")
                   .attr("type", "number")
                   .attr("autocomplete", "off")
                   .attr("id", id)
                   .attr("disabled", disabled)
                   .attr("step", utility::shortest(step))
                   .initial_value(text)
                   .on("input", on_input)
                   .on("change", on_change_event)
                   .on("keydown", on_key_down)
                   .on("focusout", on_focus_out))
        .child(el("div").cls("stepper-button-right").child(button("icons/plus.svg", plus)));
}

}  // namespace shared_ui::components
