#pragma once
// The General tab of the Settings window: appearance, playback, import and output preferences in
// one form, each change written into the store's settings and saved at once (no Apply step), and
// a footer that puts the thirteen keys back to their defaults after a confirmation. The page
// keeps no state: it renders from the store, so changes made elsewhere (the dark-mode shortcut,
// the remote's multiplay switch) show at once.
//
// Needs the window's tooltip store, dropdown signal and alert store. UI thread only.
#include <cstdint>
#include <string>

#include "engine/state/global_store.hpp"
#include "reactive/element.hpp"

namespace tolvane::ui::components {

struct GeneralSettingsProps {
    engine::state::AppStore* store = nullptr;
    friend bool operator==(const GeneralSettingsProps&, const GeneralSettingsProps&) = default;
};

reactive::Element general_settings(const GeneralSettingsProps& props);

// "44.1 kHz" for 44100, "48 kHz" for 48000.
std::string sample_rate_label(std::uint32_t rate);

// Puts back the page's keys (one write, one save); every other key keeps its value.
void reset_general_page(engine::state::AppStore& store);

}  // namespace tolvane::ui::components
