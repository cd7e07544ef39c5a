/*
 * Lays out the General page as rows whose controls are bound to settings fields. Most row helpers
 * take a member pointer with its SettingsKey: rendering reads the field through read_setting, and
 * a click or choice writes it through set_and_save. Dropdowns carry their values as text and
 * convert them back on selection, and steppers pass a new number through a limit function first.
 * Handlers keep a pointer to the store, so the store must outlive the page. Reset bypasses the
 * rows: it changes the settings in a single update and saves once.
 */
#include "ui/components/general_settings/general_settings_page.hpp"

#include <fmt/format.h>

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "components/dropdown/dropdown.hpp"
#include "components/stepper/stepper.hpp"
#include "engine/settings/settings_changes.hpp"
#include "reactive/component.hpp"
#include "ui/components/general_settings/reset_footer.hpp"
#include "ui/components/general_settings/setting_rows.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components {
namespace {

using engine::settings::BackupMode;
using engine::settings::CueTextVisibility;
using engine::settings::Settings;
using engine::settings::SettingsKey;
using engine::settings::UiSize;
using engine::state::AppStore;

// These lists only set what the dropdowns offer. A stored number outside them is neither changed
// nor replaced by rendering the page.
constexpr std::array<std::uint32_t, 6> buffer_sizes{64, 128, 256, 512, 1024, 2048};
constexpr std::array<std::uint32_t, 6> sample_rates{44100, 48000, 88200, 96000, 176400, 192000};

// member and key must name the same setting. The compiler checks only the member's type, so a
// mismatched pair would still build; the same holds for the other row helpers.
reactive::VNode toggle_row(AppStore& store, bool Settings::*member, SettingsKey key) {
    const bool on = read_setting(store, member, key);
    return on_off_button(on, [s = &store, member, key](reactive::Event&) {
        // Negates the value stored at the moment of the click, not the one captured as on when the
        // row was drawn.
        set_and_save(*s, member, key, !engine::state::settings_field(*s, member, key).peek());
    });
}

// One button per (label, value); the stored value toggles its button, a click stores the value
// again even when it is already the stored one.
template <class V, std::size_t N>
reactive::VNode choice_row(AppStore& store, V Settings::*member, SettingsKey key,
                           const std::array<std::pair<std::string_view, V>, N>& choices) {
    // A stored value that matches none of the choices leaves all the buttons untoggled.
    const V stored = read_setting(store, member, key);
    std::vector<OptionButton> buttons;
    // Each handler takes its own copy of the value, because choices refers to the caller's
    // temporary array, which is gone by the time of a click.
    for (const auto& [label, value] : choices)
        buttons.push_back({std::string(label), stored == value,
                           [s = &store, member, key, v = value](reactive::Event&) { set_and_save(*s, member, key, v); }});
    return option_buttons(std::move(buttons));
}

// Separate from choice_row because the setting is a duration: it is compared in milliseconds and
// turned back into a Duration on a click. A stored 3000 ms toggles Medium, while 2500 ms toggles
// nothing.
reactive::VNode decode_ahead_row(AppStore& store) {
    constexpr std::array<std::pair<std::string_view, std::uint64_t>, 3> choices{
        {{"Short", 1000}, {"Medium", 3000}, {"Long", 10000}}};
    const auto stored = read_setting(store, &Settings::decode_ahead_time, SettingsKey::decode_ahead_time).as_millis();
    std::vector<OptionButton> buttons;
    for (const auto& [label, ms] : choices)
        buttons.push_back({std::string(label), stored == ms, [s = &store, ms = ms](reactive::Event&) {
                               set_and_save(*s, &Settings::decode_ahead_time, SettingsKey::decode_ahead_time,
                                            core::Duration::from_millis(ms));
                           }});
    return option_buttons(std::move(buttons));
}

// A dropdown over a list of numbers; a stored number that is not listed shows an empty label.
reactive::VNode number_dropdown(AppStore& store, std::uint32_t Settings::*member, SettingsKey key,
                                std::vector<controls::DropdownOption> options) {
    controls::DropdownProps d;
    d.options = std::move(options);
    // Must be spelled exactly like an option's value to select it, which is why the option lists
    // use std::to_string too: 48000 becomes "48000" and finds the entry labelled "48 kHz".
    d.value = std::to_string(read_setting(store, member, key));
    d.fill = true;
    d.on_select = [s = &store, member, key](const controls::DropdownOption& o) {
        // Text that does not parse as a number leaves the setting as it was and saves nothing.
        if (const auto value = engine::settings::parse_choice_u32(o.value)) set_and_save(*s, member, key, *value);
    };
    return component(controls::dropdown, std::move(d));
}

// The names serve as both value and label, and cue_text_visibility_from_option turns the chosen
// one back into the enum.
reactive::VNode cue_text_visibility_dropdown(AppStore& store) {
    const auto stored = read_setting(store, &Settings::cue_text_visibility, SettingsKey::cue_text_visibility);
    controls::DropdownProps d;
    for (const auto name : engine::settings::cue_text_visibility_names)
        d.options.push_back({std::string(name), std::string(name)});
    // The enum's number is used as an index, so the names must stand in the order of the
    // enumerators. A number past the end makes at() throw rather than read outside the array.
    d.value = std::string(engine::settings::cue_text_visibility_names.at(static_cast<std::size_t>(stored)));
    d.fill = true;
    d.on_select = [s = &store](const controls::DropdownOption& o) {
        set_and_save(*s, &Settings::cue_text_visibility, SettingsKey::cue_text_visibility,
                     engine::settings::cue_text_visibility_from_option(o.value));
    };
    return component(controls::dropdown, std::move(d));
}

// limit runs on each new value before it is stored, so a step beyond the range is saved as
// whatever limit returns. The stored number itself is shown without passing through limit.
reactive::VNode stepper_row(AppStore& store, double Settings::*member, SettingsKey key, double step,
                            double (*limit)(double)) {
    controls::StepperProps p;
    p.value = read_setting(store, member, key);
    p.step = step;
    p.decimals = 1;
    p.on_change = [s = &store, member, key, limit](double value) { set_and_save(*s, member, key, limit(value)); };
    return reactive::el("div").cls("horizontal").child(component(controls::default_stepper, std::move(p))).build();
}

// The value is the bare number that parse_choice_u32 reads back, and the unit appears only in the
// label: "256" is shown as "256 samples".
std::vector<controls::DropdownOption> buffer_size_options() {
    std::vector<controls::DropdownOption> options;
    for (const auto size : buffer_sizes) options.push_back({std::to_string(size), fmt::format("{} samples", size)});
    return options;
}

// Here too the value stays in plain hertz; the kHz text is for display and is never parsed.
std::vector<controls::DropdownOption> sample_rate_options() {
    std::vector<controls::DropdownOption> options;
    for (const auto rate : sample_rates) options.push_back({std::to_string(rate), sample_rate_label(rate)});
    return options;
}

}  // namespace

// Whole kilohertz print without a decimal, the rest with one: 96000 gives "96 kHz", 44100 gives
// "44.1 kHz" and 176400 gives "176.4 kHz".
std::string sample_rate_label(std::uint32_t rate) {
    if (rate % 1000 == 0) return fmt::format("{} kHz", rate / 1000);
    return fmt::format("{:.1f} kHz", static_cast<double>(rate) / 1000.0);
}

// reset_general_settings alone decides which fields go back to their defaults. The rows below play
// no part in it, so a setting added to the page is reset only if that function covers it. Saving
// comes after the update so that the new values are the ones written.
void reset_general_page(AppStore& store) {
    store.settings().update([](Settings& s) { engine::settings::reset_general_settings(s); });
    store.save_settings();
}

// props.store is dereferenced at once and must not be null. Each control is built from the
// settings as they stand during this render.
reactive::Element general_settings(const GeneralSettingsProps& props) {
    AppStore& store = *props.store;
    SettingRows rows;
    rows.add("Dark Mode",
             "Dark theme for dim venues so the screen isn't too bright; Light theme for outdoor use in sunlight.",
             toggle_row(store, &Settings::dark_mode, SettingsKey::dark_mode));
    // The array type is written out because choice_row deduces both the value type and the count
    // from it, which a bare braced list would not allow.
    rows.add("UI Size", "Scales the whole user interface.",
             choice_row(store, &Settings::ui_size, SettingsKey::ui_size,
                        std::array<std::pair<std::string_view, UiSize>, 3>{
                            {{"Tiny", UiSize::Tiny}, {"Small", UiSize::Small}, {"Normal", UiSize::Normal}}}));
    rows.add("Select Next Cue on Play", "When playing a cue with Space, automatically select the following cue.",
             toggle_row(store, &Settings::select_next_cue_on_play, SettingsKey::select_next_cue_on_play));
    rows.add("Multiplay", "Enabled: several cues can play at once. Disabled: playing a cue stops everything else.",
             toggle_row(store, &Settings::multiplay, SettingsKey::multiplay));
    rows.add("Cue Text Visibility",
             "Cue text window: Dynamic shows it only when the cue has text, Show always, Hide always.",
             cue_text_visibility_dropdown(store));
    rows.separator();
    rows.add("Normalize Loudness on Import",
             "When adding an audio file, set its volume so the loudness matches the target.",
             toggle_row(store, &Settings::normalize_loudness_on_import, SettingsKey::normalize_loudness_on_import));
    // This row is present whether or not normalisation is switched on, so the target can be set
    // beforehand. The same goes for the silence threshold and its switch.
    rows.add("Target Loudness (LUFS)", "Loudness the volume normalization aims for.",
             stepper_row(store, &Settings::target_loudness, SettingsKey::target_loudness, 1.0,
                         engine::settings::limit_target_loudness));
    rows.add("Trim Silence on Import", "Automatically cut silence from the start and end of newly imported files.",
             toggle_row(store, &Settings::trim_silence_on_import, SettingsKey::trim_silence_on_import));
    // Moves in steps of 5 where the loudness target moves by 1, and has a limit function of its
    // own.
    rows.add("Silence Threshold (dB)", "Level below which audio counts as silence. Higher values trim more.",
             stepper_row(store, &Settings::silence_threshold_db, SettingsKey::silence_threshold_db, 5.0,
                         engine::settings::limit_silence_threshold));
    rows.separator();
    rows.add("Buffer Size",
             "Audio device buffer. Increase on slow machines or if playback glitches; the default is usually fine.",
             number_dropdown(store, &Settings::buffer_size, SettingsKey::buffer_size, buffer_size_options()));
    rows.add("Preferred Sample Rate",
             "Used when the device supports it for better sample rate conversion, e.g. 96k picks 48k on a 44.1/48k "
             "device. Also keeps devices like Dante cards from switching rate on play.",
             number_dropdown(store, &Settings::preferred_samplerate, SettingsKey::preferred_samplerate,
                             sample_rate_options()));
    // The three lengths behind the buttons are 1, 3 and 10 seconds.
    rows.add("Decode Ahead Time",
             "How much audio is read from disk in advance. Longer gives more headroom for disk hiccups and CPU "
             "spikes but uses more memory.",
             decode_ahead_row(store));
    rows.add("Backup Output Mode",
             "Auto: switch to the backup output when the main one fails during playback. Redundant: play on both "
             "outputs at once.",
             choice_row(store, &Settings::backup_mode, SettingsKey::backup_mode,
                        std::array<std::pair<std::string_view, BackupMode>, 2>{
                            {{"Auto", BackupMode::Auto}, {"Redundant", BackupMode::Redundant}}}));

    // The reset is only handed to the footer as a callback here; rendering the page changes no
    // setting.
    ResetFooterProps footer{"Reset the General settings to their default values",
                            "Reset all General settings to their defaults?", [s = &store] { reset_general_page(*s); }};
    // The rows are handed over here, so any further row has to be added above this point.
    return settings_page(rows.take(), component(reset_footer, std::move(footer)));
}

}  // namespace tolvane::ui::components
