#pragma once
// The "Name" row of an audio-link output: the display name its peer announces, editable. Every
// edit goes to the peer at once as a rename datagram (the trimmed text; blanks alone send
// nothing), and the field follows the peer's announcements again once the operator has left it
// alone for more than 2 s, checked every 250 ms. The name lives at the peer only: nothing of it
// is written to the project. Shown only while the peer is heard; keyed by the device text, so
// another output gets a fresh row. UI thread only.
//
// Two grid cells (label, field) inside a `display: contents` wrapper, for a two-column form.
#include <string>

#include "engine/state/global_store.hpp"
#include "reactive/element.hpp"

namespace tolvane::ui::components::outputs {

struct LinkNameProps {
    engine::state::AppStore* store = nullptr;
    std::string device;  // the output's device text: the peer's id
    friend bool operator==(const LinkNameProps&, const LinkNameProps&) = default;
};

reactive::Element link_name(const LinkNameProps& props);

}  // namespace tolvane::ui::components::outputs
