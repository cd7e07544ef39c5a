/*
 * Renders the Edit Cue window's row of cue settings, partly as buttons that act at once and partly
 * as buttons that open a popup form. Handlers are registered first, then the cue is looked up, and
 * its fields decide which buttons look switched on. Writes go through the shared cue handle, which
 * finds the cue again at the moment of the click. The popups' open signals come from the window's
 * state, so a form can close its own popup.
 */
#include <fmt/format.h>

#include <string_view>
#include <utility>

#include "assets/assets.hpp"
#include "components/button/button.hpp"
#include "components/popup_button/popup_button.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/element.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/edit_cue/cue_toolbar_popups.hpp"
#include "ui/windows/edit_cue/edit_cue_parts.hpp"

namespace tolvane::ui::windows::edit_cue {
namespace {

using engine::Cue;

// The stem "lock" gives "icons/lock.svg".
const shared_ui::Asset& icon(std::string_view stem) { return shared_ui::asset(fmt::format("icons/{}.svg", stem)); }

// The content is mounted as a component of its own, so its hooks and field reads belong to the
// popup and not to the toolbar row.
reactive::VNode popup(reactive::Element (*content)(const EditCueProps&), const EditCueProps& props,
                      reactive::Signal<bool> open, std::string_view icon_stem, std::string tooltip, bool toggled) {
    controls::PopupButtonProps button;
    button.children = reactive::Element(reactive::component(content, props));
    button.tooltip = std::move(tooltip);
    button.open = std::move(open);
    // The button takes the icon's address, so the asset has to outlive it; icon() passes on the
    // reference it gets and makes no copy.
    button.icon = &icon(icon_stem);
    button.toggled = toggled;
    return reactive::component(controls::popup_button, std::move(button));
}

reactive::VNode icon_button(std::string_view icon_stem, std::string tooltip, bool toggled,
                            reactive::EventHandler onclick) {
    controls::ButtonProps button;
    button.icon = &icon(icon_stem);
    button.tooltip = std::move(tooltip);
    button.toggled = toggled;
    button.onclick = std::move(onclick);
    return reactive::component(controls::default_button, std::move(button));
}

}  // namespace

// The row of eight cue-wide settings. Each control reads only the fields it shows, so an edit of
// the cue's name or of another cue leaves the row alone.
reactive::Element cue_toolbar(const EditCueProps& props) {
    const EditedCue& cue = use_edited_cue(props);
    const EditCueTextOpener* opener = reactive::try_use_context<EditCueTextOpener>();
    reactive::EventHandler flip_locked =
        reactive::use_event_handler([cue](reactive::Event&) { cue.flip(&Cue::locked, cue_step::locked); });
    reactive::EventHandler flip_pinned =
        reactive::use_event_handler([cue](reactive::Event&) { cue.flip(&Cue::pinned, cue_step::pinned); });
    // Looks the cue up at the click, so no text editor opens for a cue removed since the last
    // render. The opener is captured as a pointer, so the context it comes from must outlive this
    // handler.
    reactive::EventHandler edit_text = reactive::use_event_handler([cue, opener, id = props.cue_id](reactive::Event&) {
        if (opener != nullptr && opener->open && cue.current()) opener->open(id);
    });

    // Every hook of the row stands above this point; a cue that is gone returns early without
    // changing the hook order.
    const auto lens = cue.rendered();
    if (!lens) return reactive::placeholder();
    const auto flag = [&](bool Cue::*member, std::uint32_t step) { return lens->field(member, step).read(); };
    // Tests the string in place through the lens, which spares a copy of it.
    const auto non_empty = [&](std::string Cue::*member, std::uint32_t step) {
        return lens->field(member, step).with([](const std::string& s) { return !s.empty(); });
    };
    // The crossfade has no on/off flag: a zero duration counts as off and any other lights the
    // button.
    const bool crossfades = !lens->field(&Cue::trackcrossfade, cue_step::trackcrossfade).read().is_zero();
    // With randomize set, the second flag is not read at all. That loses no update: when randomize
    // goes false the row renders again and then reads shuffleafterplay.
    const bool shuffles =
        flag(&Cue::randomize, cue_step::randomize) || flag(&Cue::shuffleafterplay, cue_step::shuffleafterplay);
    // Either source being named is enough to light the button, whether it triggers the cue or runs
    // it.
    const bool timecode = non_empty(&Cue::tctriggersource, cue_step::tctriggersource) ||
                          non_empty(&Cue::tcrunsource, cue_step::tcrunsource);
    const ToolbarPopups& popups = props.state.popups;

    return reactive::el("div")
        .cls("horizontal end")
        .child(popup(crossfade_popup, props, popups.crossfade, "move-diagonal", "Crossfade tracks", crossfades))
        .child(popup(loop_popup, props, popups.loop, "repeat", "Loop cue", flag(&Cue::loop, cue_step::loop)))
        .child(icon_button("lock", "Protect from Stop All (force stop: Shift+Esc)",
                           flag(&Cue::locked, cue_step::locked), flip_locked))
        .child(icon_button("pin", "Pin to the pad strip", flag(&Cue::pinned, cue_step::pinned), flip_pinned))
        .child(popup(shuffle_popup, props, popups.shuffle, "shuffle", "Shuffle", shuffles))
        .child(icon_button("letter-text", "Edit cue text", false, edit_text))
        .child(popup(auto_start_popup, props, popups.auto_start, "clock", "Auto start",
                     flag(&Cue::autostart, cue_step::autostart)))
        .child(popup(timecode_popup, props, popups.timecode, "timer", "Timecode", timecode));
}

}  // namespace tolvane::ui::windows::edit_cue
