// The Remote page on a TestRenderer over a real store: its rows and the OSC table, the port
// fields' accepted and refused texts, the ports, password and folder committed only on Enter, on
// leaving the row or when the page goes away (never a half-typed text, never a port typed on the
// way, never "no password" on the way), the folder picker, the switches and the reset.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/state/remote_server.hpp"
#include "server/dezuvodo_files.hpp"
#include "settings_pages/settings_page_harness.hpp"

namespace settings_pages_test {
namespace {

struct RemotePage : SettingsPage {
    RemotePage() { mount(Page::remote); }
};

TEST_F(RemotePage, ShowsItsRowsTheOscCommandsAndAMaskedPassword) {
    EXPECT_EQ(row_names(), "Web Server, Server Port, Remote Password, DeZuVodo Folder, Discovery Broadcast, |, "
                           "OSC Control, OSC Port, |");
    EXPECT_EQ(buttons("Web Server"), "Enabled*");
    EXPECT_EQ(buttons("OSC Control"), "Disabled");
    EXPECT_EQ(attr(field_or_self("Server Port"), "value"), "80");
    EXPECT_EQ(attr(field_or_self("OSC Port"), "value"), "8000");
    const auto all = grid();
    ASSERT_GE(all.size(), 20u);
    EXPECT_EQ(text_of(*all[all.size() - 20]), "/go");
    EXPECT_EQ(text_of(*all[all.size() - 19]), "Play the selected cue");
    EXPECT_EQ(text_of(*all[all.size() - 2]), "/force_stop_all");
    EXPECT_EQ(text_of(*all.back()), "Force stop all cues, no fade-out");

    const auto icon = [&] { return attr(*inside(*r, *buttons_of("Remote Password").at(0), "img").at(0), "src"); };
    EXPECT_EQ(icon(), shared_ui::served_path(shared_ui::asset("icons/eye.svg")));
    EXPECT_TRUE(attr(field("Remote Password"), "class").find("masked") != std::string::npos ||
                attr(field("Remote Password"), "type") == "password");
    // The eye button's hint, as the window's tooltip shows it on a mouse hover.
    const auto hint = [&] {
        const Node& eye = *buttons_of("Remote Password").at(0);
        r->page().rects[eye.id] = reactive::ClientRect{900, 150, 40, 40};
        reactive::PointerData mouse;
        mouse.pointer_type = "mouse";
        r->dispatch(eye.id, "pointerenter", mouse);
        render();
        std::string text = tooltips.peek().visible ? tooltips.peek().text : "-";
        r->dispatch(eye.id, "mouseleave");
        render();
        return text;
    };
    EXPECT_EQ(hint(), "Show password");
    click("Remote Password");
    EXPECT_EQ(icon(), shared_ui::served_path(shared_ui::asset("icons/eye-off.svg")));
    EXPECT_EQ(hint(), "Hide password");
    EXPECT_EQ(attr(field("Remote Password"), "type"), "text");
    EXPECT_EQ(attr(field("Remote Password"), "class"), "fill");
    EXPECT_EQ(attr(field("DeZuVodo Folder"), "placeholder"),
              tolvane::server::default_downloads_folder().string());
}

TEST_F(RemotePage, PortFieldsStoreOnlyPortsAndSaveEachAcceptedOneWhenCommitted) {
    struct Case {
        const char* typed;
        std::uint16_t stored;  // 0: refused, the port stays 80
    };
    const Case cases[] = {
        {" 8080 ", 8080}, {"+8080", 8080}, {"0080", 80}, {"65535", 65535}, {"1", 1},
        {"65536", 0}, {"0", 0}, {"-1", 0}, {"+", 0}, {"80a", 0}, {"", 0}, {"8 0", 0},
    };
    for (const auto& c : cases) {
        store().settings().update([](Settings& s) { s.server_port = 80; });
        render();
        const std::size_t before = saves();
        type("Server Port", c.typed);
        enter("Server Port");
        EXPECT_EQ(settings().server_port, c.stored ? c.stored : 80) << '"' << c.typed << '"';
        EXPECT_EQ(saves(), before + (c.stored ? 1 : 0)) << '"' << c.typed << '"';
    }
    // Typed key by key, "9000" is no port until it is committed: each applied port would reopen
    // the OSC input on it.
    const std::size_t before = saves();
    for (const char* typed : {"9", "90", "900", "9000"}) {
        type("OSC Port", typed);
        EXPECT_EQ(settings().osc_port, 8000) << typed;
    }
    EXPECT_EQ(saves(), before);
    leave("OSC Port");
    EXPECT_EQ(settings().osc_port, 9000);
    EXPECT_EQ(saves(), before + 1);
    leave("OSC Port");
    EXPECT_EQ(saves(), before + 1) << "nothing typed since: nothing to commit";
    type("OSC Port", "9000x");
    enter("OSC Port");
    EXPECT_EQ(settings().osc_port, 9000);
    EXPECT_EQ(settings().server_port, 80) << "each field its own key";
}

TEST_F(RemotePage, ThePasswordReachesTheServerOnlyWhenCommitted) {
    store().peek().remote.password->set("old");
    store().settings().update([](Settings& s) { s.remote_password = "old"; });
    render();
    // Clearing and retyping: no keystroke on the way is live, the empty text included.
    for (const char* typed : {"ol", "o", "", "n", "ne", "new"}) {
        type("Remote Password", typed);
        EXPECT_EQ(live_password(), "old") << typed;
        EXPECT_EQ(settings().remote_password, "old") << typed;
    }
    EXPECT_EQ(saves(), 0u);
    enter("Remote Password");
    EXPECT_EQ(live_password(), "new");
    EXPECT_EQ(settings().remote_password, "new");
    EXPECT_EQ(saves(), 1u);
    leave("Remote Password");
    EXPECT_EQ(saves(), 1u) << "nothing typed since: nothing to commit";

    type("Remote Password", "  spaced  ");
    leave("Remote Password");
    EXPECT_EQ(live_password(), "  spaced  ") << "kept as typed, untrimmed";

    type("Remote Password", "");
    enter("Remote Password");
    EXPECT_EQ(live_password(), "") << "an empty commit still means no password";
    EXPECT_EQ(settings().remote_password, "");
}

TEST_F(RemotePage, TextStillTypedIsCommittedWhenThePageGoesAway) {
    type("Remote Password", "secret");
    type("DeZuVodo Folder", " /srv/show ");
    type("Server Port", "8080");
    type("OSC Port", "9100");
    EXPECT_EQ(live_password(), "");
    EXPECT_EQ(settings().osc_port, 8000);
    shown.write(false);  // a tab switch, or Escape closing the window
    render();
    EXPECT_EQ(live_password(), "secret");
    EXPECT_EQ(settings().remote_password, "secret");
    EXPECT_EQ(settings().dezuvodo_dir, std::filesystem::path("/srv/show"));
    EXPECT_EQ(settings().server_port, 8080);
    EXPECT_EQ(settings().osc_port, 9100);
}

// A password that could not be read keeps the server off until one is set. The field commits
// what it holds when the focus leaves it: a character typed and deleted is an empty commit, and
// that is no password, so the server stays off; a real password or the switch turns it on.
TEST_F(RemotePage, AfterAnUnreadPasswordOnlyAPasswordOrTheSwitchTurnsTheServerOn) {
    ASSERT_TRUE(tolvane::engine::state::keep_remote_off_until_password(store()));
    render();
    type("Remote Password", "x");
    type("Remote Password", "");
    leave("Remote Password");
    EXPECT_FALSE(settings().server_enabled) << "an empty commit switched the server on, open to anyone";
    EXPECT_EQ(buttons("Web Server"), "Disabled");
    type("Remote Password", "stage-door");
    leave("Remote Password");
    EXPECT_TRUE(settings().server_enabled);
    EXPECT_EQ(live_password(), "stage-door");

    store().settings().update([](Settings& s) { s.server_enabled = true; });
    ASSERT_TRUE(tolvane::engine::state::keep_remote_off_until_password(store()));
    render();
    type("Remote Password", "");
    enter("Remote Password");
    EXPECT_FALSE(settings().server_enabled);
    click("Web Server");
    EXPECT_TRUE(settings().server_enabled) << "the operator switching it on decides";
}

TEST_F(RemotePage, TheFolderIsCommittedTrimmedAndThePickerStartsWhereUploadsGo) {
    std::vector<std::filesystem::path> told;
    store().services().set_upload_folder = [&](const std::filesystem::path& p) { told.push_back(p); };
    type("DeZuVodo Folder", "/s");
    type("DeZuVodo Folder", " /srv/show ");
    EXPECT_TRUE(told.empty()) << "typing hands nothing to the server";
    leave("DeZuVodo Folder");
    EXPECT_EQ(settings().dezuvodo_dir, std::filesystem::path("/srv/show"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], std::filesystem::path("/srv/show"));

    // "/srv/show" does not exist: the picker starts where uploads go now (Downloads).
    click("DeZuVodo Folder");
    ASSERT_EQ(picker_calls.size(), 1u);
    EXPECT_EQ(picker_calls[0].start, tolvane::server::default_downloads_folder());
    picker_calls[0].done(std::nullopt);
    render();
    EXPECT_EQ(settings().dezuvodo_dir, std::filesystem::path("/srv/show")) << "cancelled: unchanged";

    const auto chosen = std::filesystem::temp_directory_path();
    click("DeZuVodo Folder");
    picker_calls.at(1).done(chosen);
    render();
    EXPECT_EQ(settings().dezuvodo_dir, chosen);
    EXPECT_EQ(attr(field("DeZuVodo Folder"), "value"), chosen.string());
    click("DeZuVodo Folder");
    EXPECT_EQ(picker_calls.at(2).start, chosen) << "a usable folder is where the picker starts";

    type("DeZuVodo Folder", "");
    enter("DeZuVodo Folder");
    EXPECT_EQ(settings().dezuvodo_dir, std::filesystem::path()) << "cleared: not set";
}

TEST_F(RemotePage, SwitchesFlipTheirKeysAndTheDiscoveryFlagFollowsAtOnce) {
    click("Web Server");
    EXPECT_FALSE(settings().server_enabled);
    EXPECT_EQ(buttons("Web Server"), "Disabled");
    click("OSC Control");
    EXPECT_TRUE(settings().osc_enabled);
    EXPECT_EQ(buttons("OSC Control"), "Enabled*");
    click("Discovery Broadcast");
    EXPECT_FALSE(settings().broadcast_discovery);
    EXPECT_EQ(store().peek().discovery->enabled.load(), 0);
    click("Discovery Broadcast");
    EXPECT_EQ(store().peek().discovery->enabled.load(), 1);
    EXPECT_EQ(saves(), 4u);
}

TEST_F(RemotePage, ResetAfterTheConfirmationPutsBackTheRemoteKeysAndClearsThePassword) {
    store().peek().remote.password->set("pw");
    store().settings().update([](Settings& s) {
        s.server_enabled = false;
        s.server_port = 8080;
        s.remote_password = "pw";
        s.dezuvodo_dir = "/srv/show";
        s.broadcast_discovery = false;
        s.osc_enabled = true;
        s.osc_port = 9000;
        s.dark_mode = true;
        s.buffer_size = 1024;
    });
    render();
    type("OSC Port", "9100");  // typed and not committed: the reset wins
    const Node& reset = *inside(*r, *r->dom().query(".settings-footer"), "button").at(0);
    r->dispatch(reset.id, "click");
    render();
    EXPECT_EQ(alert().message, "Reset all Remote settings to their defaults? This also clears the remote password.");
    answer_alert(AlertChoice::Cancel);
    EXPECT_EQ(settings().server_port, 8080);
    r->dispatch(reset.id, "click");
    render();
    answer_alert(AlertChoice::Confirm);
    const auto& s = settings();
    EXPECT_TRUE(s.server_enabled);
    EXPECT_EQ(s.server_port, 80);
    EXPECT_EQ(s.remote_password, "");
    EXPECT_EQ(live_password(), "");
    EXPECT_EQ(s.dezuvodo_dir, std::filesystem::path());
    EXPECT_TRUE(s.broadcast_discovery);
    EXPECT_FALSE(s.osc_enabled);
    EXPECT_EQ(s.osc_port, 8000);
    EXPECT_TRUE(s.dark_mode) << "other keys keep their values";
    EXPECT_EQ(s.buffer_size, 1024u);
    leave("OSC Port");
    EXPECT_EQ(settings().osc_port, 8000) << "the typed port went with the reset";
}

}  // namespace
}  // namespace settings_pages_test
