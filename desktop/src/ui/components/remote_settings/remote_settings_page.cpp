/*
 * Builds the remote settings page, where each text field writes to a draft and the store sees it
 * only on commit. Typing fills the draft; Enter, focus leaving the field or the page going away
 * sends it through the setter fixed in the Drafts constructor. The on/off buttons and the folder
 * dialog bypass the drafts and write at once. The drafts are shared by all these handlers and
 * outlast a single render, while the fields take their values from the stored settings.
 */
#include "ui/components/remote_settings/remote_settings_page.hpp"

#include <array>
#include <filesystem>
#include <memory>
#include <utility>

#include "components/button/button.hpp"
#include "components/text_input/text_input.hpp"
#include "engine/settings/settings_changes.hpp"
#include "engine/state/remote_server.hpp"
#include "engine/text.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "server/dezuvodo_files.hpp"
#include "ui/components/general_settings/reset_footer.hpp"
#include "ui/components/general_settings/setting_rows.hpp"
#include "ui/components/pending_text.hpp"
#include "ui/components/remote_settings/folder_picker.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::remote_settings {
namespace {

using engine::settings::Settings;
using engine::settings::SettingsKey;
using state::AppStore;

// Help text only: changing an entry changes what the page shows, not what a command does. The
// array size has to match the entries, since a larger size would add blank rows at the end and a
// smaller one does not compile.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> osc_commands{{
    {"/go", "Play the selected cue"},
    {"/go/{n}", "Play cue number n"},
    {"/go {n}", "Play cue number n, as an integer argument above 1"},
    {"/stop", "Stop the selected cue"},
    {"/stop/{n}", "Stop cue number n"},
    {"/stop {n}", "Stop cue number n, as an integer argument above 1"},
    {"/next", "Select the next cue"},
    {"/previous", "Select the previous cue"},
    {"/stop_all", "Stop all cues"},
    {"/force_stop_all", "Force stop all cues, no fade-out"},
}};

// Text that does not parse as a port writes nothing, so the stored port stays. `member` and `key`
// have to name the same setting, because one is the value written and the other identifies it.
void store_port(AppStore& store, std::uint16_t Settings::*member, SettingsKey key, std::string_view text) {
    if (const auto port = engine::settings::parse_port(text)) set_and_save(store, member, key, *port);
}

// Text typed into the page's fields and not yet committed. Each acts on a running service: the
// password and folder at once on the server, a port by restarting the server or reopening the OSC
// input on it (a port typed as "9000" would open 9, 90 and 900 on the way).
struct Drafts {
    PendingText password, folder, server_port, osc_port;

    // Fixes each field's setter once; the inputs later replace `text` alone. The password is
    // passed on exactly as typed, but the folder is trimmed, so " /srv/up " is stored as "/srv/up"
    // and blanks alone give an empty path. The setters keep a bare store pointer, so the store
    // must outlive the drafts.
    explicit Drafts(AppStore* s) {
        password.apply = [s](std::string text) { state::set_remote_password(*s, std::move(text)); };
        folder.apply = [s](std::string text) {
            state::set_dezuvodo_folder(*s, std::filesystem::path(std::string(engine::trim_unicode_space(text))));
        };
        server_port.apply = [s](std::string text) { set_server_port(*s, text); };
        osc_port.apply = [s](std::string text) { set_osc_port(*s, text); };
    }
    // Fields with nothing held are skipped. A commit empties the field's draft before applying it,
    // so Enter followed by the focus leaving applies the text once. A new draft has to be added to
    // this list and to the one in `discard`.
    void commit() {
        for (PendingText* field : {&password, &folder, &server_port, &osc_port}) field->commit();
    }
    // Clears the texts but keeps the setters, so the fields go on working after a reset.
    void discard() {
        for (PendingText* field : {&password, &folder, &server_port, &osc_port}) field->discard();
    }
};

controls::ButtonProps icon_button(std::string_view icon, std::string_view hint, reactive::EventHandler onclick) {
    controls::ButtonProps b;
    // The button keeps only the address, so the asset must outlive it; the temporary string is
    // just the lookup key.
    b.icon = &shared_ui::asset(std::string(icon));
    b.tooltip = std::string(hint);
    b.onclick = std::move(onclick);
    return b;
}

// A text field with a button after it, as one control; focus leaving either runs `on_leave`.
reactive::VNode field_with_button(controls::TextInputProps field, controls::ButtonProps button,
                                  reactive::EventHandler on_leave) {
    // The handler sits on the box around both controls, so focus moving from the field to its own
    // button commits the text as well.
    return el("div")
        .cls("horizontal path-row")
        .on("focusout", std::move(on_leave))
        .child(component(controls::text_input, std::move(field)))
        .child(component(controls::default_button, std::move(button)));
}

// Where the picker starts: the folder uploads would go to now.
std::filesystem::path upload_folder_now(const std::filesystem::path& configured) {
    // Resolved on a local record by the server's own function, so the running server is not
    // touched and the dialog opens at the fallback when the configured folder cannot be used.
    server::UploadFolder folder;
    folder.set(configured);
    return server::resolve_upload_folder(folder, {});
}

// A port field: its text is committed on Enter or when the focus leaves it.
reactive::VNode port_field(AppStore& store, std::uint16_t Settings::*member, SettingsKey key,
                           const std::shared_ptr<Drafts>& drafts, PendingText Drafts::*draft) {
    // The aliasing constructor points at one member while sharing ownership of the whole Drafts
    // object, so the handlers below can safely outlive this render.
    const std::shared_ptr<PendingText> typed(drafts, &((*drafts).*draft));  // keeps the drafts
    controls::TextInputProps p;
    // Shows the stored port, not the draft, so a half-typed number does not come back through this
    // value.
    p.value = std::to_string(read_setting(store, member, key));
    p.class_name = "fill";
    // Sets only the text. Calling `hold` here would also replace the setter fixed in the
    // constructor.
    p.on_input = [typed](std::string text) { typed->text = std::move(text); };
    p.on_enter = [typed] { typed->commit(); };
    return el("div")
        .cls("horizontal")
        .on("focusout", [typed](reactive::Event&) { typed->commit(); })
        .child(component(controls::text_input, std::move(p)));
}

}  // namespace

void set_server_port(AppStore& store, std::string_view text) {
    store_port(store, &Settings::server_port, SettingsKey::server_port, text);
}

void set_osc_port(AppStore& store, std::string_view text) {
    store_port(store, &Settings::osc_port, SettingsKey::osc_port, text);
}

reactive::Element remote_settings(const RemoteSettingsProps& props) {
    AppStore& store = *props.store;
    AppStore* s = &store;
    reactive::Signal<bool> show_password = reactive::use_signal(false);
    // Looked up once for the page's life; it serves as the placeholder of an empty folder field.
    const auto& downloads = reactive::use_hook([] { return server::default_downloads_folder().string(); });
    const auto& drafts = reactive::use_hook([s] { return std::make_shared<Drafts>(s); });
    const auto* picker_context = reactive::try_use_context<FolderPickerContext>();
    // Chosen on the first render and then kept. A missing context and a context with an empty
    // `pick` both lead to the GTK dialog.
    const auto& picker = reactive::use_hook(
        [&] { return picker_context && picker_context->pick ? picker_context->pick : gtk_folder_picker(); });
    // The page goes away with a text still typed: it counts as committed.
    reactive::use_drop([drafts] { drafts->commit(); });
    const auto on_password_leave = [drafts](reactive::Event&) { drafts->password.commit(); };
    const auto on_folder_leave = [drafts](reactive::Event&) { drafts->folder.commit(); };

    SettingRows rows;
    rows.add("Web Server", "Serves the web remote and the iOS/Android apps. When off, no remote can connect.",
             on_off_button(read_setting(store, &Settings::server_enabled, SettingsKey::server_enabled),
                           [s](reactive::Event&) { state::toggle_server_enabled(*s); }));
    rows.add("Server Port", "Port of the web UI. Change it if something else already uses it.",
             port_field(store, &Settings::server_port, SettingsKey::server_port, drafts, &Drafts::server_port));

    // Reading the signal here makes the page render again when the eye button flips it, which
    // updates the mask, the icon and the tooltip together.
    const bool shown = show_password.read();
    controls::TextInputProps password;
    password.value = read_setting(store, &Settings::remote_password, SettingsKey::remote_password);
    password.class_name = "fill";
    password.masked = !shown;
    password.on_input = [drafts](std::string text) { drafts->password.text = std::move(text); };
    password.on_enter = [drafts] { drafts->password.commit(); };
    rows.add("Remote Password",
             "Web remote clients must enter this to control playback and send files with DeZuVodo. Leave blank for "
             "no password.",
             field_with_button(std::move(password),
                               icon_button(shown ? "icons/eye-off.svg" : "icons/eye.svg",
                                           shown ? "Hide password" : "Show password",
                                           [show_password](reactive::Event&) {
                                               // Flips the value current at the click, not the
                                               // `shown` captured by an earlier render.
                                               show_password.write(!show_password.peek());
                                           }),
                               on_password_leave));

    controls::TextInputProps folder;
    folder.value = read_setting(store, &Settings::dezuvodo_dir, SettingsKey::dezuvodo_dir).string();
    folder.class_name = "fill";
    folder.placeholder = downloads;
    folder.show_end = true;
    folder.on_input = [drafts](std::string text) { drafts->folder.text = std::move(text); };
    folder.on_enter = [drafts] { drafts->folder.commit(); };
    // Starts from the stored folder at the time of the click, not from text still in the draft. An
    // empty path is turned into no start, which leaves the choice to the system. The answer
    // captures the store alone, so it needs nothing of the page if that has gone by the time the
    // dialog closes.
    const auto choose_folder = [s, picker](reactive::Event&) {
        const auto start = upload_folder_now(s->settings().peek().dezuvodo_dir);
        picker(start.empty() ? std::nullopt : std::optional(start), [s](std::optional<std::filesystem::path> chosen) {
            // A cancelled dialog answers with none and leaves the stored folder alone. A chosen
            // path is stored as it is, without the trimming that typed text gets.
            if (chosen) state::set_dezuvodo_folder(*s, std::move(*chosen));
        });
    };
    rows.add("DeZuVodo Folder",
             "Where audio files and projects sent from the web remote's DeZuVodo are saved. Blank, or a folder that "
             "doesn't exist or can't be written to, means the Downloads folder.",
             field_with_button(std::move(folder), icon_button("icons/folder.svg", "Choose folder", choose_folder),
                               on_folder_leave));
    rows.add("Discovery Broadcast",
             "Lets the iOS/Android apps find this instance automatically. When off, enter the IP address manually.",
             on_off_button(read_setting(store, &Settings::broadcast_discovery, SettingsKey::broadcast_discovery),
                           [s](reactive::Event&) { state::toggle_broadcast_discovery(*s); },
                           "Advertise this instance to the Tolvane Remote app once a second via UDP broadcast"));
    rows.separator();
    rows.add("OSC Control",
             "Accept OSC commands over UDP, e.g. from Companion, TouchOSC or a console. Messages with a first "
             "argument of 0 (button release) are ignored. The control devices switch in the top bar turns it off "
             "too.",
             on_off_button(read_setting(store, &Settings::osc_enabled, SettingsKey::osc_enabled), [s](reactive::Event&) {
                 // Reads the setting again at the click, so two quick clicks turn it on and off
                 // again even if no render came between them.
                 set_and_save(*s, &Settings::osc_enabled, SettingsKey::osc_enabled, !s->settings().peek().osc_enabled);
             }));
    rows.add("OSC Port", "UDP port Tolvane listens on for OSC commands.",
             port_field(store, &Settings::osc_port, SettingsKey::osc_port, drafts, &Drafts::osc_port));
    rows.separator();
    // Takes the finished cells out of `rows`, so every setting row has to be added before this.
    // Each command then appends two cells, its label and its description, which makes 20 for the
    // ten commands.
    std::vector<reactive::VNode> cells = rows.take();
    for (const auto& [command, description] : osc_commands) {
        cells.push_back(el("div").cls("label").text(std::string(command)));
        cells.push_back(el("div").text(std::string(description)));
    }

    ResetFooterProps footer{"Reset the Remote settings to their default values",
                            "Reset all Remote settings to their defaults? This also clears the remote password.",
                            [s, drafts] {
                                // What was typed and not committed goes too: the reset wins.
                                drafts->discard();
                                // The drafts have to be empty by now: a text still held would be
                                // applied when the focus leaves its field or the page goes away,
                                // overwriting the defaults.
                                state::reset_remote_settings(*s);
                            }};
    return settings_page(std::move(cells), component(reset_footer, std::move(footer)));
}

}  // namespace tolvane::ui::components::remote_settings
