#pragma once
// One status icon of a row's strip (missing file, backup output, loop, autoplay, ...) with its
// text as the tooltip on a mouse hover. The icon is drawn through a CSS mask, so it takes the
// element's colour: red for an error, yellow for a warning, green for information (button.css).
#include <cstdint>
#include <string_view>

#include "assets/assets.hpp"
#include "reactive/element.hpp"

namespace shared_ui::components {

enum class IndicatorSeverity : std::uint8_t { Error = 0, Warning = 1, Info = 2 };

// Compared by content; the icon by identity (the same embedded asset).
struct RowIndicator {
    const Asset* icon = nullptr;  // an icon of the shared set, "icons/<name>.svg"
    IndicatorSeverity severity = IndicatorSeverity::Error;
    std::string_view text;  // a static text, the tooltip
    friend bool operator==(const RowIndicator&, const RowIndicator&) = default;
};

// The icon element "icon-error {warning} {info}"; hovering it with a mouse shows the text in the
// window's tooltip, leaving or removing it while hovered hides it.
reactive::Element error_icon(const RowIndicator& props);

}  // namespace shared_ui::components
