// The page frame on the test renderer: the theme kept in the page's storage, the mode picker, the
// connection banner, notices and the password prompt, with the list screen inside.
#include <gtest/gtest.h>

#include <algorithm>

#include "remote_page.hpp"

namespace list_screen_test {
namespace {

bool ran(const RemotePage& p, std::string_view script) {
    const auto scripts = p.scripts();
    return std::find(scripts.begin(), scripts.end(), script) != scripts.end();
}

TEST(RemoteRoot, EveryScreenRendersNothingWithoutTheApp) {
    for (auto render : {&web_remote::ui::remote_root, &web_remote::ui::list_screen}) {
        reactive::TestRenderer r(reactive::component(entry, EntryProps{render}));
        EXPECT_EQ(r.html().find("<div"), std::string::npos) << r.html();
    }
}

// The start page's boot script and the companion app's "#dark=1" hand-over use this key and
// these values; the program must read and write the same, or a dark boot turns light.
constexpr const char* boot_theme_key = "remote_dark_mode";

TEST(RemoteRoot, TheThemeComesFromStorageAndTheSwitchStoresIt) {
    struct Case {
        std::optional<std::string> stored;
        const char* body;
    };
    for (const Case& c : {Case{std::nullopt, "light "}, Case{"1", "dark "}, Case{"0", "light "}, Case{"dark", "light "},
                          Case{"purple", "light "}}) {
        SCOPED_TRACE(c.stored.value_or("(nothing stored)"));
        RemotePage p(web_remote::ui::remote_root, [&](RemotePage& page) {
            if (c.stored) page.host.storage[boot_theme_key] = *c.stored;
        });
        EXPECT_TRUE(ran(p, fmt::format("document.body.className = \"{}\";", c.body)));
    }

    RemotePage p(web_remote::ui::remote_root);
    p.click("button[title=Toggle dark mode]");
    EXPECT_TRUE(ran(p, "document.body.className = \"dark \";"));
    EXPECT_EQ(p.host.storage[boot_theme_key], "1");
    p.click("button[title=Toggle dark mode]");
    EXPECT_EQ(p.host.storage[boot_theme_key], "0");
    EXPECT_EQ(p.scripts().back(), "document.body.className = \"light \";");
}

TEST(RemoteRoot, TheModePickerShowsOneScreen) {
    RemotePage p(web_remote::ui::remote_root);
    auto shown = [&] {
        std::string out;
        for (const char* s : {".list-screen", ".pads-screen", ".monitor-screen"})
            if (p.has(s)) out += s;
        return out;
    };
    EXPECT_EQ(shown(), ".list-screen");
    p.click("button[title=Pads]");
    EXPECT_EQ(shown(), ".pads-screen");
    EXPECT_TRUE(p.has_class("button[title=Pads]", "toggled"));
    EXPECT_FALSE(p.has_class("button[title=Cue list]", "toggled"));
    p.click("button[title=Monitor]");
    EXPECT_EQ(shown(), ".monitor-screen");
    p.click("button[title=Cue list]");
    EXPECT_EQ(shown(), ".list-screen");
    // The hold keys show on touch screens by the sheets' rules under "remote".
    EXPECT_TRUE(p.has_class("div", "remote"));
    EXPECT_EQ(p.r->dom().query_all(".hold-key").size(), 2u);
}

TEST(RemoteRoot, TheBannerShowsWhileDisconnected) {
    RemotePage p(web_remote::ui::remote_root);
    EXPECT_NE(p.r->html_of(".connection-lost").find(">disconnected<"), std::string::npos);
    p.app->connected.write(true);
    p.r->render();
    EXPECT_FALSE(p.has(".connection-lost"));
    p.app->connected.write(false);
    p.r->render();
    EXPECT_TRUE(p.has(".connection-lost"));
}

TEST(RemoteRoot, AnAnswersNoticeShowsUntilDismissed) {
    RemotePage p(web_remote::ui::remote_root);
    RemoteSnapshot s;
    s.cues = {cue("a", "Intro")};
    p.publish(s);
    p.host.status = 409;
    p.click("button[title=Stop selected cue]");
    EXPECT_NE(p.r->html_of(".notification-toast").find("not stopped"), std::string::npos);
    p.click("button[title=Dismiss]");
    EXPECT_FALSE(p.has(".notification-toast"));
    EXPECT_EQ(p.app->notice.peek(), "");
}

// A refused action opens the prompt; the typed password is tried until the desk takes it, then kept
// for the next requests. It never shows in the page nor in the console.
TEST(RemoteRoot, ThePasswordPromptLogsInAndKeepsThePassword) {
    RemotePage p(web_remote::ui::remote_root);
    RemoteSnapshot s;
    s.cues = {cue("a", "Intro")};
    p.publish(s);
    EXPECT_FALSE(p.has(".password-prompt"));
    p.host.status = 401;
    p.click("button[title=Stop all cues]");
    ASSERT_TRUE(p.has(".password-prompt"));

    auto submit = [&](const std::string& typed) {
        reactive::FormData form;
        form.values.push_back({"password", typed});
        EXPECT_TRUE(p.r->dispatch("form", "submit", form)) << "the page must not navigate";
        p.r->render();
    };
    struct Step {
        std::string typed;
        int answer;
        const char* says;  // nullptr: the prompt closed
    };
    p.host.login_answers = {401, 429, 204};
    for (const Step& step :
         {Step{"wrong", 401, "Wrong password"}, Step{"sésame", 429, "Too many wrong passwords: wait a few seconds"},
          Step{"sésame", 204, nullptr}}) {
        SCOPED_TRACE(step.answer);
        submit(step.typed);
        EXPECT_EQ(p.host.logins.back(), step.typed);
        if (step.says) {
            EXPECT_NE(p.r->html_of(".password-prompt").find(step.says), std::string::npos);
        } else {
            EXPECT_FALSE(p.has(".password-prompt"));
        }
        EXPECT_EQ(p.r->html().find("sésame"), std::string::npos);
        EXPECT_EQ(p.r->html().find("wrong\""), std::string::npos);
    }
    EXPECT_EQ(p.host.storage[std::string(password_storage_key)], "sésame");
    for (const std::string& line : p.host.console) EXPECT_EQ(line.find("sésame"), std::string::npos) << line;
    EXPECT_EQ(p.host.logins.size(), 3u);
}

}  // namespace
}  // namespace list_screen_test
