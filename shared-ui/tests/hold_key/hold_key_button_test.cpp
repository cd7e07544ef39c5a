// The web remote's hold keys: the element and its class text, the synthetic key events that
// presses and releases dispatch, and the key-up of a key removed while held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/button/hold_key_button.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "reactive/test_renderer.hpp"

namespace {

using shared_ui::components::hold_key_button;
using shared_ui::components::hold_key_script;
using shared_ui::components::HoldKeyButtonProps;
using shared_ui::components::ModifierKey;

// HoldKeyButtonProps takes the address of this object, so it sits at namespace scope and outlives
// the renderers. The second string is the name that the rendered image's src carries.
const shared_ui::Asset icon{"icons/arrow-big-up.svg", "arrow-big-up-0123456789abcdef.svg", "<svg/>"};

// The signal decides whether the button is in the tree. A test keeps its own copy of the props and
// removes the key by writing the signal.
struct HostProps {
    reactive::Signal<bool> shown;
    HoldKeyButtonProps key;
    bool operator==(const HostProps&) const = default;
};

reactive::Element host(const HostProps& props) {
    if (!props.shown.read()) return reactive::placeholder();
    return reactive::el("main").child(reactive::component(hold_key_button, props.key)).build();
}

std::string shift(bool pressed) { return hold_key_script(ModifierKey::Shift, pressed); }

TEST(HoldKeyButton, ScriptsDispatchTheModifiersKeyEvent) {
    EXPECT_EQ(shift(true),
              "window.dispatchEvent(new KeyboardEvent('keydown', { code: 'ShiftLeft', key: 'Shift', shiftKey: true }));");
    EXPECT_EQ(shift(false),
              "window.dispatchEvent(new KeyboardEvent('keyup', { code: 'ShiftLeft', key: 'Shift', shiftKey: false }));");
    EXPECT_EQ(hold_key_script(ModifierKey::Control, true),
              "window.dispatchEvent(new KeyboardEvent('keydown', { code: 'ControlLeft', key: 'Control', ctrlKey: true, "
              "metaKey: true }));");
    EXPECT_EQ(hold_key_script(ModifierKey::Control, false),
              "window.dispatchEvent(new KeyboardEvent('keyup', { code: 'ControlLeft', key: 'Control', ctrlKey: false, "
              "metaKey: false }));");
}

TEST(HoldKeyButton, RendersTheKeyWithItsIconAndTheToggledLookWhileHeld) {
    HostProps props{reactive::Signal<bool>(true), HoldKeyButtonProps{ModifierKey::Shift, &icon, false}};
    reactive::TestRenderer r(reactive::component(host, props));
    const std::string image = R"(<img draggable="false" src="/assets/arrow-big-up-0123456789abcdef.svg">)";
    // The class text has two optional places at its end, first flat, then toggled. Each leaves its
    // separating space behind when empty, hence the two spaces here and the single trailing one in
    // the flat case.
    EXPECT_EQ(r.html_of("div"), R"(<div class="button hold-key no-hold-menu  ">)" + image + "</div>");
    EXPECT_TRUE(r.dispatch("div", "pointerdown")) << "the press prevents the default action";
    // The markup is compared after a render, since the dispatch changes the pressed state that the
    // class text is built from.
    r.render();
    EXPECT_EQ(r.html_of("div"), R"(<div class="button hold-key no-hold-menu  toggled">)" + image + "</div>");
    EXPECT_FALSE(r.dispatch("div", "pointerup"));
    r.render();
    EXPECT_EQ(r.html_of("div"), R"(<div class="button hold-key no-hold-menu  ">)" + image + "</div>");

    props.key.flat = true;
    reactive::TestRenderer flat(reactive::component(host, props));
    EXPECT_EQ(flat.html_of("div"), R"(<div class="button hold-key no-hold-menu flat ">)" + image + "</div>");
}

// The pressed state gates both scripts: a second pointerdown while held sends nothing, and the
// first of up, leave or cancel sends the key-up. The later ones find the key already released.
TEST(HoldKeyButton, OnePressOneReleaseWhateverThePointerDoes) {
    struct Case {
        std::vector<const char*> events;
        std::vector<std::string> scripts;
    };
    const std::vector<Case> cases = {
        {{"pointerdown", "pointerup"}, {shift(true), shift(false)}},
        {{"pointerdown", "pointerdown"}, {shift(true)}},
        {{"pointerdown", "pointerleave"}, {shift(true), shift(false)}},
        {{"pointerdown", "pointercancel", "pointerup", "pointerleave"}, {shift(true), shift(false)}},
        {{"pointerup", "pointerleave"}, {}},
    };
    for (const Case& c : cases) {
        // A fresh signal and renderer per case keep the page's script list from carrying over, as
        // it accumulates.
        HostProps props{reactive::Signal<bool>(true), HoldKeyButtonProps{ModifierKey::Shift, &icon, false}};
        reactive::TestRenderer r(reactive::component(host, props));
        std::string sequence;
        for (const char* name : c.events) {
            r.dispatch("div", name);
            r.render();
            sequence += std::string(name) + " ";
        }
        EXPECT_EQ(r.page().scripts, c.scripts) << sequence;
    }
}

TEST(HoldKeyButton, AKeyRemovedWhileHeldReleasesItsModifier) {
    HostProps props{reactive::Signal<bool>(true), HoldKeyButtonProps{ModifierKey::Control, &icon, false}};
    reactive::TestRenderer r(reactive::component(host, props));
    r.dispatch("div", "pointerdown");
    r.render();
    // No pointer event follows. The host swaps the button for a placeholder, so the key-up has to
    // come from the button's own removal; otherwise the modifier would stay held for the page's
    // listeners.
    props.shown.write(false);
    r.render();
    EXPECT_EQ(r.page().scripts,
              (std::vector<std::string>{hold_key_script(ModifierKey::Control, true), hold_key_script(ModifierKey::Control, false)}));

    // A released key sends nothing more when it goes.
    props.shown.write(true);
    r.render();
    r.dispatch("div", "pointerdown");
    r.dispatch("div", "pointerup");
    props.shown.write(false);
    r.render();
    // Two scripts from the first press and removal, plus one key-down and one key-up from the
    // second press. A fifth would mean that the removal released an already released key.
    EXPECT_EQ(r.page().scripts.size(), 4u);
}

}  // namespace
