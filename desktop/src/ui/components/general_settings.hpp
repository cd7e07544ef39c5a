#pragma once
// The label of one setting row in the settings pages and the send-project window: the setting's
// name and a small help icon whose mouse hover shows the help text in the window's tooltip.
#include <string_view>

#include "reactive/element.hpp"

namespace tolvane::ui::components {

struct SettingLabelProps {
    std::string_view label;      // static text
    std::string_view help_text;  // static text
    friend bool operator==(const SettingLabelProps&, const SettingLabelProps&) = default;
};

// The window must provide a tooltip store (and render the global tooltip).
reactive::Element setting_label(const SettingLabelProps& props);

}  // namespace tolvane::ui::components
