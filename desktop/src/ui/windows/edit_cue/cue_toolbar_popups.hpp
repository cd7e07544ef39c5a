#pragma once
// The pieces of the Edit Cue window's cue name field and cue settings toolbar: how they reach the
// window's cue, the popups of the crossfade, loop and shuffle buttons (the auto start and timecode
// popups have files of their own), and the hook through which the window opens the cue-text
// editor for its cue.
//
// Reaching the cue: every render and every handler finds the cue again by id. A render looks at
// the place the cue had last time first and does not depend on the cue list; it reads single
// fields of the cue, so a keystroke in another field or a write to another cue re-renders nothing
// here, while a change of the list's shape (an insert, a removal, a move, a new project) reaches
// every reader of a field below it, which then finds the cue at its new place. A handler that
// finds the cue gone writes nothing (the window closes itself). UI thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/cue.hpp"
#include "reactive/element.hpp"
#include "reactive/store.hpp"
#include "ui/windows/edit_cue/edit_cue_state.hpp"

namespace tolvane::ui::windows::edit_cue {

// Path steps of the Cue fields the name field, the toolbar and its popups read and write (the
// store's other users address `tracks` as 25).
namespace cue_step {
inline constexpr std::uint32_t name = 1;
inline constexpr std::uint32_t loop = 3;
inline constexpr std::uint32_t loopcrossfade = 4;
inline constexpr std::uint32_t loopcrossfadeout = 5;
inline constexpr std::uint32_t trackcrossfade = 6;
inline constexpr std::uint32_t randomize = 7;
inline constexpr std::uint32_t shuffleafterplay = 8;
inline constexpr std::uint32_t locked = 9;
inline constexpr std::uint32_t pinned = 10;
inline constexpr std::uint32_t autostart = 11;
inline constexpr std::uint32_t starttime = 14;
inline constexpr std::uint32_t endtime = 15;
inline constexpr std::uint32_t autostop = 16;
inline constexpr std::uint32_t autorearm = 17;
inline constexpr std::uint32_t tcrunsource = 18;
inline constexpr std::uint32_t tcrunstart = 19;
inline constexpr std::uint32_t tcpreroll = 20;
inline constexpr std::uint32_t tctriggersource = 21;
inline constexpr std::uint32_t tctriggertime = 22;
inline constexpr std::uint32_t tracks = engine::state::cue_tracks_step;
}  // namespace cue_step

// The window's cue as one part (a render and its handlers) reaches it.
class EditedCue {
public:
    EditedCue(engine::state::AppStore* store, std::string cue_id);

    // In a render: the cue's lens, without depending on the list; when the cue is gone, none,
    // and the render depends on the list (so it hears of the cue coming back).
    std::optional<reactive::Lens<engine::Cue>> rendered() const;
    // In a handler: the cue's lens at the moment of the event; none when it is gone.
    std::optional<reactive::Lens<engine::Cue>> current() const;

    // Flips a flag of the cue as it is now, through the field's lens (one write). Nothing when
    // the cue is gone.
    void flip(bool engine::Cue::*member, std::uint32_t step) const;
    // Writes one field. Nothing when the cue is gone.
    template <class M>
    void write(M engine::Cue::*member, std::uint32_t step, M value) const {
        if (auto cue = current()) cue->field(member, step).write(std::move(value));
    }
    // Edits several fields of the cue in one write. Nothing when the cue is gone.
    void update(const std::function<void(engine::Cue&)>& edit) const;

    engine::state::AppStore* store() const { return store_; }

private:
    engine::state::AppStore* store_;
    std::string cue_id_;
    // Where the cue stood when last found; shared by the part's render and its handlers.
    std::shared_ptr<std::uint64_t> hint_;
};

// A hook: the window's cue for the calling part, made once per instance.
const EditedCue& use_edited_cue(const EditCueProps& props);

// Opens the "Edit cue text" window for a cue over this window. The window's root provides it as a
// context (the opener it also runs for Ctrl+T); without it the toolbar's button does nothing.
struct EditCueTextOpener {
    std::function<void(const std::string& cue_id)> open;
};

// The popups' contents (rendered only while their popup is open).
reactive::Element crossfade_popup(const EditCueProps& props);
reactive::Element loop_popup(const EditCueProps& props);
// The three shuffle buttons; each closes the popup after its write.
reactive::Element shuffle_popup(const EditCueProps& props);
// The auto start form (auto_start_popup.cpp).
reactive::Element auto_start_popup(const EditCueProps& props);
// The timecode form (timecode_popup.cpp).
reactive::Element timecode_popup(const EditCueProps& props);

// A form row's label cell.
reactive::VNode form_label(std::string text);
// The "On" style buttons of the popups: a label, the toggled look and a click.
reactive::VNode popup_text_button(std::string label, bool toggled, reactive::EventHandler onclick,
                                  std::string tooltip = {});

}  // namespace tolvane::ui::windows::edit_cue
