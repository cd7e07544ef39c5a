#pragma once
// What the settings pages build their rows from: the label cell with its help, the on/off button,
// a row of option buttons and the grid's separator; and the write of one settings key followed by
// the save of the whole file, which every accepted change of these pages makes.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/settings/settings.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/settings_field.hpp"
#include "reactive/element.hpp"
#include "reactive/event.hpp"

namespace tolvane::ui::components {

// Writes `value` into the key and saves the settings file.
template <class M>
void set_and_save(engine::state::AppStore& store, M engine::settings::Settings::*member,
                  engine::settings::SettingsKey key, M value) {
    engine::state::settings_field(store, member, key).write(std::move(value));
    store.save_settings();
}

template <class M>
M read_setting(const engine::state::AppStore& store, M engine::settings::Settings::*member,
               engine::settings::SettingsKey key) {
    return engine::state::settings_field(store, member, key).read();
}

// The two grid cells of one row: the label with its help icon, then the control.
class SettingRows {
public:
    void add(std::string_view label, std::string_view help, reactive::VNode control);
    void separator();
    std::vector<reactive::VNode> take() { return std::move(cells_); }

private:
    std::vector<reactive::VNode> cells_;
};

// "Enabled" and toggled while on, "Disabled" while off.
reactive::VNode on_off_button(bool on, reactive::EventHandler onclick, std::string_view hint = {});

struct OptionButton {
    std::string label;
    bool selected = false;
    reactive::EventHandler onclick;
};
// The buttons side by side in a `horizontal` cell, sharing its width.
reactive::VNode option_buttons(std::vector<OptionButton> options);

// A settings page: the scrolling grid of `cells`, then the footer, which stays in view.
reactive::Element settings_page(std::vector<reactive::VNode> cells, reactive::VNode footer);

}  // namespace tolvane::ui::components
