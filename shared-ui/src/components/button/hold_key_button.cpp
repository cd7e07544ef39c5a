/*
 * Turns pointer presses on a div into synthetic modifier key events in the page. The pointer
 * handlers go through one guard per button instance, which compares the wanted state with the held
 * signal, writes it and evaluates the script for that change. Rendering reads the same signal, so
 * a press also shows the button as toggled.
 */
#include "components/button/hold_key_button.hpp"

#include <memory>

#include <fmt/format.h>

#include "reactive/component_hooks.hpp"
#include "reactive/hooks.hpp"
#include "reactive/mounted_element.hpp"

namespace shared_ui::components {

std::string hold_key_script(ModifierKey modifier, bool pressed) {
    const std::string_view p = reactive::script_bool(pressed);
    const std::string init = modifier == ModifierKey::Shift
                                 ? fmt::format("code: 'ShiftLeft', key: 'Shift', shiftKey: {}", p)
                                 : fmt::format("code: 'ControlLeft', key: 'Control', ctrlKey: {}, metaKey: {}", p, p);
    // The doubled braces are fmt's escape for the literal ones around the event's init object.
    return fmt::format("window.dispatchEvent(new KeyboardEvent('{}', {{ {} }}));", pressed ? "keydown" : "keyup", init);
}

namespace {

// Lives as long as the key: pressing and releasing go through it, and its end releases the key,
// so a key removed while held still sends its key-up.
class HoldKeyGuard {
public:
    HoldKeyGuard(reactive::Signal<bool> held, reactive::DocumentHandle document)
        : held_(std::move(held)), document_(std::move(document)) {}
    // The destructor sends the key-up, so a copy going away would release a key that is still held
    // through the original.
    HoldKeyGuard(const HoldKeyGuard&) = delete;
    HoldKeyGuard& operator=(const HoldKeyGuard&) = delete;
    ~HoldKeyGuard() { set(false); }

    void set_modifier(ModifierKey modifier) { modifier_ = modifier; }
    void set(bool pressed) {
        // One press can end in several release events, such as pointerup followed by pointerleave;
        // only the first finds the signal true and sends a key-up. A pointer leaving without
        // having pressed sends nothing.
        if (held_.peek() == pressed) return;
        held_.write(pressed);
        // Without a document the signal still changes, but no key event is sent.
        if (document_) (void)document_->eval(hold_key_script(modifier_, pressed));
    }

private:
    reactive::Signal<bool> held_;
    reactive::DocumentHandle document_;
    ModifierKey modifier_ = ModifierKey::Control;
};

}  // namespace

reactive::Element hold_key_button(const HoldKeyButtonProps& props) {
    const reactive::Signal<bool> held = reactive::use_signal(false);
    reactive::Scope& scope = reactive::current_scope();
    const auto& guard = reactive::use_hook([&] {
        const auto* document = scope.find_context<reactive::DocumentHandle>();
        return std::make_shared<HoldKeyGuard>(held, document ? *document : nullptr);
    });
    // The guard is built on the first render only, so a changed modifier prop reaches it here.
    guard->set_modifier(props.modifier);

    const auto press = reactive::use_event_handler([guard = guard](reactive::Event& event) {
        event.prevent_default();
        guard->set(true);
    });
    const auto release = reactive::use_event_handler([guard = guard](reactive::Event&) { guard->set(false); });

    auto image = reactive::el("img").attr("draggable", "false");
    if (props.icon) image.attr("src", served_path(*props.icon));
    return reactive::el("div")
        .cls(fmt::format("button hold-key no-hold-menu {} {}", props.flat ? "flat" : "", held.read() ? "toggled" : ""))
        .on("pointerdown", press)
        .on("pointerup", release)
        .on("pointercancel", release)
        .on("pointerleave", release)
        .child(image.build())
        .build();
}

}  // namespace shared_ui::components
