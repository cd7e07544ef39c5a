#pragma once
// eq_editor: one equaliser as a frequency-response graph (grid, summed and per-band curves,
// numbered band handles, the live-spectrum layer a page script fills), its right-click menu and
// the control strip below it. Controlled: it keeps no copy of the bands, reads `eq` on every
// render and reports each edit as a whole new, normalised Equalizer through `on_change`; the
// selected band lives in the owner's `selected` signal. Takes the store (EqEditorStore) for the
// clipboard and the page (DocumentHandle) from its window's context. UI thread only.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/eq.hpp"
#include "reactive/callback.hpp"
#include "reactive/element.hpp"
#include "reactive/signal.hpp"
#include "reactive/store.hpp"

namespace tolvane::engine::state {
class AppStore;
}

namespace tolvane::ui::components::eq_editor {

// The application store as the window provides it to the editor (its clipboard).
struct EqEditorStore {
    engine::state::AppStore* store = nullptr;
};

using Selection = reactive::Signal<std::optional<std::size_t>>;

struct EqEditorProps {
    reactive::Lens<engine::Equalizer> eq;  // only read here
    Selection selected;
    reactive::Callback<engine::Equalizer> on_change;
    friend bool operator==(const EqEditorProps&, const EqEditorProps&) = default;
};

reactive::Element eq_editor(const EqEditorProps& props);

// How often the response curves have been computed in this process (tests: a selection or a
// menu does not recompute them).
std::uint64_t response_paths_count() noexcept;

}  // namespace tolvane::ui::components::eq_editor
