#pragma once
// The form of one output on the Outputs page: its name, driver, device, the audio-link name and
// latency rows of a link output, mix, channel, backup, volume with the "Output EQ" button, the
// device's own volume, and what the engine reports of the device (rate, sample width, link state,
// error counts with their reset).
//
// The form names its output by id: it finds the output again at every render, and every handler
// resolves the id when its event arrives, so an event for an output deleted or moved meanwhile
// never writes another output's record (it is dropped). Each choice is written through the store
// at once. "Output EQ" opens through the window's EqWindowOpener (none: the button does nothing).
// UI thread only.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/state/global_store.hpp"
#include "reactive/element.hpp"
#include "reactive/event.hpp"

namespace tolvane::ui::components::outputs {

struct OutputFormProps {
    engine::state::AppStore* store = nullptr;
    std::string output_id;
    friend bool operator==(const OutputFormProps&, const OutputFormProps&) = default;
};

// Nothing while no output has the id.
reactive::Element output_form(const OutputFormProps& props);

// The "Errors" text: "None" without errors; a link output names all three counts, any other
// output its disk count alone.
std::string output_errors_text(std::string_view type, std::uint32_t buffer, std::uint32_t network,
                               std::uint32_t disk);
// The "Bit Depth" text of the engine's sample-width text ("24-bit" reads "24 bit").
std::string bit_depth_text(std::string_view sample_format);
// The class of the "Link" text: it warns while the link reports it is running late.
std::string_view link_status_class(std::string_view link_status);

// The page's command buttons: an icon of the shared set ("plus" for icons/plus.svg) without a
// caption, its text a hover tooltip; `toggled` gives it the pressed look.
reactive::VNode icon_button(std::string_view icon, std::string tooltip, reactive::EventHandler onclick,
                            bool toggled = false);

}  // namespace tolvane::ui::components::outputs
