#include "ui/components/top_bar/top_bar.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "assets/assets.hpp"
#include "components/button/button.hpp"
#include "components/overlay_press/overlay_press.hpp"
#include "components/popup_button/popup_button.hpp"
#include "engine/project/ops/add_files.hpp"
#include "engine/state/cue_list.hpp"
#include "engine/state/play_gate.hpp"
#include "engine/state/selection.hpp"
#include "process/file_dialog.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/device_meters/device_meters.hpp"
#include "ui/components/tags/tags_editor.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::top_bar {
namespace {

using engine::settings::Settings;
using engine::settings::SettingsKey;
using shared_ui::components::ButtonProps;
using shared_ui::components::default_button;
using shared_ui::components::FlatStyle;

std::atomic<bool> opening_flag{false};

// Clears the opening mark when the task that set it ends or is dropped.
class OpeningMark {
public:
    OpeningMark() = default;
    OpeningMark(const OpeningMark&) = delete;
    OpeningMark& operator=(const OpeningMark&) = delete;
    ~OpeningMark() { opening_flag.store(false); }
};

// One settings key as a lens: its readers are told of writes to that key alone.
reactive::Lens<bool> setting(const state::AppStore& store, bool Settings::*member, SettingsKey key) {
    return store.settings().field(member, state::settings_key_step_offset + static_cast<std::uint32_t>(key));
}

// A button that flips one settings key and shows it by its icon, or by its toggled look.
struct SettingButton {
    bool Settings::*member;
    SettingsKey key;
    const char* tooltip;
    const char* icon_on;   // file stem under icons/
    const char* icon_off;
    bool shows_toggled;
};

constexpr std::array<SettingButton, 4> mode_buttons{{
    {&Settings::multiplay, SettingsKey::multiplay, "Toggle single/multi play", "ellipsis", "dot", false},
    {&Settings::select_next_cue_on_play, SettingsKey::select_next_cue_on_play, "Toggle select next after play",
     "corner-down-left", "minus", false},
    {&Settings::control_devices_enabled, SettingsKey::control_devices_enabled,
     "Toggle control devices and OSC control (connections stay up)", "zap", "zap-off", false},
    {&Settings::autoplay_enabled, SettingsKey::autoplay_enabled, "Toggle autoplay", "alarm-clock", "alarm-clock-off",
     false},
}};

constexpr std::array<SettingButton, 4> view_buttons{{
    {&Settings::dark_mode, SettingsKey::dark_mode, "Toggle dark mode", "moon", "sun", false},
    {&Settings::show_clock, SettingsKey::show_clock, "Toggle clock", "clock", "clock", true},
    {&Settings::show_pinned, SettingsKey::show_pinned, "Toggle pinned pads", "pin", "pin", true},
    {&Settings::pad_view, SettingsKey::pad_view, "Toggle pad view", "list", "grid-2x2", false},
}};

const shared_ui::Asset& icon(std::string_view stem) { return shared_ui::asset(fmt::format("icons/{}.svg", stem)); }

ButtonProps icon_button(std::string_view stem, std::string tooltip, reactive::EventHandler onclick) {
    ButtonProps b;
    b.icon = &icon(stem);
    b.tooltip = std::move(tooltip);
    b.onclick = std::move(onclick);
    return b;
}

reactive::VNode button(ButtonProps props) { return reactive::component(default_button, std::move(props)); }

// The files of a multi-file audio dialog started in the project's folder; empty when cancelled or
// when no dialog can be shown.
runtime::Task<std::vector<std::filesystem::path>> pick_audio(state::AppStore& store) {
    platform::FileDialog* dialog = store.services().file_dialog;
    if (!dialog) co_return {};
    co_return co_await file_dialog::pick_audio_files(*dialog, store.peek().project_path);
}

runtime::Task<void> add_cue_per_file(state::AppStore& store) {
    std::vector<std::filesystem::path> picked = co_await pick_audio(store);
    if (picked.empty()) co_return;
    const auto files = co_await engine::project_ops::playable_audio_files(store, std::move(picked));
    // Taken after the dialog closed and the files were opened: a selection changed meanwhile counts.
    const std::uint64_t at = state::insert_index_after_selection(store);
    const auto added = engine::project_ops::add_files_as_cues(store, files, at);
    if (!added.created) co_return;
    state::select_cue_at(store, static_cast<std::int64_t>(added.last_index), false);
    state::reveal_cue_row(store, added.last_index, true);
}

runtime::Task<void> add_files_to_new_cue(state::AppStore& store) {
    std::vector<std::filesystem::path> picked = co_await pick_audio(store);
    if (picked.empty()) co_return;
    const auto files = co_await engine::project_ops::playable_audio_files(store, std::move(picked));
    (void)engine::project_ops::add_files_as_one_cue(store, files, false);
}

runtime::Task<void> add_multitrack_cue(state::AppStore& store, std::shared_ptr<const TopBarOpeners> openers) {
    // The oldest waiting set stays in the list: the window removes it when it is done with it.
    // (No co_await inside a conditional expression: g++ 12 miscompiles the temporaries there.)
    std::vector<std::filesystem::path> files;
    bool from_dezuvodo = false;
    if (const auto& waiting = store.peek().pending_multitrack_files; !waiting.empty()) {
        files = waiting.front();
        from_dezuvodo = true;
    } else {
        files = co_await pick_audio(store);
    }
    if (files.empty() || !openers->multitrack) co_return;
    co_await openers->multitrack(std::move(files), from_dezuvodo);
}

runtime::Task<void> play_selected_cue(state::AppStore& store) {
    auto id = state::cue_id_at(store, store.peek().selected_index);
    if (!id) co_return;
    // advance_selection: the selection moves on when "select next after play" is on. Named, not a
    // temporary inside the co_await: g++ 12 frees such a temporary's string twice.
    const state::PlayOptions options;
    (void)co_await state::play_cue(store, std::move(*id), options);
}

runtime::Task<void> stop_selected_cue(state::AppStore& store) {
    auto id = state::cue_id_at(store, store.peek().selected_index);
    if (!id) co_return;
    (void)co_await state::stop_cue_checked(store, std::move(*id));
}

// The bar's click handlers, made once so that its buttons keep their props across renders.
struct Handlers {
    reactive::EventHandler add_empty, add_per_file, add_to_new, add_multitrack;
    reactive::EventHandler play, stop, stop_all, reset_played;
    std::array<reactive::EventHandler, 4> modes, views;
    reactive::EventHandler settings, show_meters;
};

Handlers make_handlers(state::AppStore& store, std::shared_ptr<const TopBarOpeners> openers, reactive::Scope& scope) {
    auto task = [&scope](auto start) { return reactive::EventHandler([&scope, start](reactive::Event&) { scope.spawn(start()); }); };
    auto flip = [&store](const SettingButton& b) {
        return reactive::EventHandler([&store, member = b.member, key = b.key](reactive::Event&) {
            setting(store, member, key).update([](bool& on) { on = !on; });
            store.save_settings();
        });
    };
    Handlers h;
    h.add_empty = [&store](reactive::Event&) { state::add_cue_command(store); };
    h.add_per_file = task([&store] { return add_cue_per_file(store); });
    h.add_to_new = task([&store] { return add_files_to_new_cue(store); });
    h.add_multitrack = task([&store, openers] { return add_multitrack_cue(store, openers); });
    h.play = task([&store] { return play_selected_cue(store); });
    h.stop = task([&store] { return stop_selected_cue(store); });
    h.stop_all = task([&store] { return state::stop_all_playing(store, false); });
    h.reset_played = [&store](reactive::Event&) { state::reset_played_cues(store); };
    for (std::size_t i = 0; i < mode_buttons.size(); ++i) h.modes[i] = flip(mode_buttons[i]);
    for (std::size_t i = 0; i < view_buttons.size(); ++i) h.views[i] = flip(view_buttons[i]);
    h.settings = task([openers] { return open_settings_window(openers); });
    h.show_meters = task([&store, openers] { return open_meters_window(store, openers); });
    return h;
}

reactive::VNode setting_button(const state::AppStore& store, const SettingButton& b, const reactive::EventHandler& onclick) {
    const bool on = setting(store, b.member, b.key).read();
    ButtonProps props = icon_button(on ? b.icon_on : b.icon_off, b.tooltip, onclick);
    props.toggled = b.shows_toggled && on;
    return button(std::move(props));
}

// A mode that is off tints its button red through the wrapper's class; while it is on the
// wrapper has no class attribute at all.
reactive::VNode mode_wrapper(const state::AppStore& store, const SettingButton& b, const reactive::EventHandler& onclick) {
    auto wrapper = reactive::el("div");
    if (!setting(store, b.member, b.key).read()) wrapper.cls("mode-off");
    return wrapper.child(setting_button(store, b, onclick)).build();
}

// The output devices' meters and faders. While the Meters window is open it shows the meters
// there, so the popup keeps only the faders and holds no meter subscription of its own.
reactive::Element device_meters_panel(state::AppStore& store, bool meters_open, reactive::VNode meters_button) {
    namespace dm = components::device_meters;
    return reactive::Element(reactive::component(
        dm::device_meters, dm::DeviceMetersProps{&store, !meters_open, true, reactive::Element(std::move(meters_button))}));
}

}  // namespace

bool window_opening() noexcept { return opening_flag.load(); }

bool selected_cue_is_listed(state::AppStore& store) {
    // Subscribe to what the rule looks at, then let the selection's own rule decide.
    if (setting(store, &Settings::pad_view, SettingsKey::pad_view).read()) return false;
    if (store.active_group().with([](const std::string& group) { return group.empty(); })) return true;
    (void)store.selected_index().read();
    store.cues().with([](const std::vector<engine::Cue>&) {});
    return state::selection_visible(store);
}

runtime::Task<void> open_meters_window(state::AppStore& store, std::shared_ptr<const TopBarOpeners> openers) {
    // A second Meters window is never made; nothing is focused or closed either.
    if (!store.peek().meters_window.expired()) co_return;
    if (opening_flag.exchange(true)) co_return;  // another opening is under way: its mark, not ours
    OpeningMark mark;
    if (openers->meters) co_await openers->meters();
}

runtime::Task<void> open_settings_window(std::shared_ptr<const TopBarOpeners> openers) {
    if (opening_flag.exchange(true)) co_return;
    OpeningMark mark;
    if (openers->settings) co_await openers->settings();
}

reactive::Element top_bar(const TopBarProps& props) {
    state::AppStore& store = *props.store;
    reactive::Scope& scope = reactive::current_scope();
    const Handlers& on = reactive::use_hook([&] { return make_handlers(store, props.openers, scope); });
    auto volume_popup_open = reactive::use_signal(false);
    auto listed = reactive::use_memo([&store] { return selected_cue_is_listed(store); });

    const std::size_t waiting = store.field(&state::GlobalStore::pending_multitrack_files, state::StoreField::pending_multitrack_files)
                                    .with([](const auto& sets) { return sets.size(); });
    const bool meters_open = store.field(&state::GlobalStore::meters_window, state::StoreField::meters_window)
                                 .with([](const state::WindowHandle& window) { return !window.expired(); });
    const bool transport_enabled = listed.read();

    ButtonProps multitrack = icon_button(
        "layers", waiting == 0 ? std::string("Add multitrack cue") : fmt::format("Add multitrack cue from DeZuVodo ({} waiting)", waiting),
        on.add_multitrack);
    multitrack.toggled = waiting > 0;
    auto bell = reactive::el("div").cls("notification-bell");
    bell.child(button(std::move(multitrack)));
    if (waiting > 0) bell.child(reactive::el("div").cls("notification-badge").text(std::to_string(waiting)));

    // The transport acts on the first click, whatever popup or menu is open (it closes too).
    const std::string transport(shared_ui::components::fires_cues_class);
    ButtonProps play = icon_button("play", "Play selected cue", on.play);
    play.disabled = !transport_enabled;
    play.class_name = transport;
    ButtonProps stop = icon_button("square", "Stop selected cue", on.stop);
    stop.disabled = !transport_enabled;
    stop.class_name = transport;
    ButtonProps stop_all = icon_button("ban", "Stop all cues", on.stop_all);
    stop_all.class_name = transport;

    auto modes = reactive::el("div").cls("horizontal");
    for (std::size_t i = 0; i < mode_buttons.size(); ++i) modes.child(mode_wrapper(store, mode_buttons[i], on.modes[i]));

    auto views = reactive::el("div").cls("horizontal end");
    for (std::size_t i = 0; i < view_buttons.size(); ++i) views.child(setting_button(store, view_buttons[i], on.views[i]));
    reactive::VNode meters_button = reactive::placeholder();
    if (!meters_open) {
        ButtonProps show = icon_button("picture-in-picture-2", "Show meters window", on.show_meters);
        show.flat = FlatStyle::FlatMini;
        meters_button = button(std::move(show));
    }
    shared_ui::components::PopupButtonProps volume;
    volume.children = device_meters_panel(store, meters_open, std::move(meters_button));
    volume.tooltip = "Output volume";
    volume.open = volume_popup_open;
    volume.icon = &icon("volume-2");
    views.child(reactive::component(shared_ui::components::popup_button, std::move(volume)));
    views.child(reactive::component(components::tags::tags_editor, components::tags::TagsEditorProps{&store, {}, {}}));
    views.child(button(icon_button("settings", "Settings", on.settings)));

    return reactive::el("div")
        .cls("top-bar toolbar-halves")
        .child(reactive::el("div")
                   .cls("horizontal start")
                   .child(button(icon_button("plus", "Add empty cue", on.add_empty)))
                   .child(button(icon_button("folder", "Add new cue per file", on.add_per_file)))
                   .child(button(icon_button("list-plus", "Add files to new cue", on.add_to_new)))
                   .child(bell))
        .child(reactive::el("div")
                   .cls("horizontal")
                   .child(reactive::el("div").cls("transport-go").child(button(std::move(play))))
                   .child(button(std::move(stop)))
                   .child(reactive::el("div").cls("transport-panic").child(button(std::move(stop_all))))
                   .child(button(icon_button("rotate-ccw", "Reset played", on.reset_played))))
        .child(modes)
        .child(views)
        .build();
}

}  // namespace tolvane::ui::components::top_bar
