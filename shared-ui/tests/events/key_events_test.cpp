// The window input bridge: its listener key, the two page scripts, the decoding of its messages,
// and the hook's life in a component (install once, again on a rebuilt page, remove once), shared
// by the installations of one page.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "events/key_events.hpp"
#include "events/window_event.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "reactive/test_renderer.hpp"
#include "runtime/mpsc.hpp"

#include "../support/fed_page.hpp"

namespace {

namespace events = shared_ui::events;
using events::WindowEvent;

// Counts occurrences that do not overlap, since the search resumes behind each match. part must
// not be empty: an empty text is found again at the same place and the loop would not end.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

TEST(ListenerKey, IsAVersionFourUuidWithUnderscoresAndNeverRepeats) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string key = events::new_listener_key();
        ASSERT_EQ(key.size(), 36u) << key;
        // The separators stand where a UUID's 8-4-4-4-12 grouping puts its hyphens.
        for (std::size_t at : {8u, 13u, 18u, 23u}) EXPECT_EQ(key[at], '_') << key;
        // Position 14 opens the third group and holds the version digit; position 19 opens the
        // fourth, where the variant bits allow only 8, 9, a or b.
        EXPECT_EQ(key[14], '4') << key;
        EXPECT_NE(std::string("89ab").find(key[19]), std::string::npos) << key;
        EXPECT_EQ(key.find('-'), std::string::npos) << key;
        seen.insert(key);
    }
    // The set drops duplicates, so 20 entries mean that the 20 keys all differ.
    EXPECT_EQ(seen.size(), 20u);
}

TEST(BridgeScripts, NameEveryPagePropertyByTheKeyAndListenInTheBubblingPhase) {
    const std::string key = "0123abcd_0000_4000_8000_000000000000";
    const std::string install = events::listener_script(key);
    const std::string remove = events::removal_script(key);
    // Both scripts must name the same key and the same event types: a type that is installed but
    // missing from the removal would leave its listener on the page.
    for (const std::string* script : {&install, &remove}) {
        EXPECT_NE(script->find("const key = \"_" + key + "\";"), std::string::npos);
        EXPECT_EQ(script->find("{{"), std::string::npos) << "every brace of the template unescaped";
        for (const char* type : {"keydown", "keyup", "mouseup", "mousemove", "pointermove", "pointerup", "pointercancel",
                                 "focus", "cueTextDidScroll"}) {
            EXPECT_NE(script->find(std::string("\"") + type + "\""), std::string::npos) << type;
        }
    }
    // Every listener on window without the capture flag; only the page-wide blur listener and the
    // progress fills' input hold capture, added with the first installation and removed with the last.
    EXPECT_NE(install.find("window.addEventListener(type, listener);"), std::string::npos);
    // The two are the mousedown listener and the held fills checked below. The count also catches
    // a third capturing listener that no other line here looks for.
    EXPECT_EQ(count_of(install, ", true)"), 2u);
    EXPECT_NE(install.find("window.addEventListener(\"mousedown\", window._blurOnMousedown, true);"), std::string::npos);
    EXPECT_NE(remove.find("window.removeEventListener(\"mousedown\", window._blurOnMousedown, true);"), std::string::npos);
    EXPECT_NE(install.find("window.addEventListener(type, window._holdFills, true);"), std::string::npos);
    EXPECT_NE(remove.find("window.removeEventListener(type, window._holdFills, true);"), std::string::npos);
    // The progress animation: one loop per page, counted users (its steps are checked in the page double).
    EXPECT_NE(install.find("window._seekRafUsers = (window._seekRafUsers || 0) + 1;"), std::string::npos);
    EXPECT_NE(install.find("\".cue-row.playing, .waveform.playing, .pad.playing\""), std::string::npos);
    EXPECT_NE(install.find("setTimeout(animateSeek, Math.min(Math.ceil(wait) + 1, 250))"), std::string::npos);
    EXPECT_NE(remove.find("window._fillWatch.disconnect()"), std::string::npos) << "the edits stop waking the loop";
    // The count of users cannot fall below zero: a missing counter is read as 1 and becomes 0, and
    // a counter already at 0 stays there.
    EXPECT_NE(remove.find("Math.max(0, (window._seekRafUsers ?? 1) - 1)"), std::string::npos);
    // The evaluation stays open for the messages until the removal lets it go.
    EXPECT_NE(install.find("await new Promise"), std::string::npos);
    EXPECT_NE(remove.find("listener.release(null)"), std::string::npos);
    // A removal script names its own key alone, so taking one bridge off leaves the listeners of
    // another in place.
    EXPECT_EQ(events::removal_script("other").find(key), std::string::npos);
}

// The typed readers do not convert. A field of another type reads like a missing one: false for a
// flag, an empty text, and no value for a number.
TEST(WindowEventMessage, FieldsReadByNameAndAbsentWhenMissingOrOfAnotherType) {
    const WindowEvent key = WindowEvent::parse(
        R"({"type":"keydown","code":"Space","ctrl":true,"shift":false,"alt":"yes","typing":1,"pos":3,"pageX":12.5,"pointerId":-2})");
    EXPECT_EQ(key.type(), "keydown");
    EXPECT_EQ(key.text("code"), "Space");
    EXPECT_TRUE(key.flag("ctrl"));
    EXPECT_FALSE(key.flag("shift"));
    EXPECT_FALSE(key.flag("alt")) << "a text is not a flag";
    EXPECT_FALSE(key.flag("typing")) << "a number is not a flag";
    EXPECT_FALSE(key.flag("meta")) << "missing";
    EXPECT_EQ(key.text("ctrl"), "") << "a flag is not a text";
    EXPECT_EQ(key.number("pageX"), 12.5);
    EXPECT_EQ(key.number("pointerId"), -2.0);
    EXPECT_EQ(key.number("code"), std::nullopt);

    struct Case {
        const char* json;
        std::optional<std::uint64_t> pos;
    };
    // Only a JSON integer that is not negative counts as a whole number. 3.0 is refused although
    // its value is whole, because it is written as a fraction; number() is the reader for such
    // fields.
    for (const Case& c : {Case{R"({"pos":3})", 3}, Case{R"({"pos":0})", 0}, Case{R"({"pos":3.0})", std::nullopt},
                          Case{R"({"pos":-1})", std::nullopt}, Case{R"({"pos":"3"})", std::nullopt},
                          Case{R"({"pos":null})", std::nullopt}, Case{R"({"pos":[3]})", std::nullopt}, Case{R"({})", std::nullopt}}) {
        EXPECT_EQ(WindowEvent::parse(c.json).whole_number("pos"), c.pos) << c.json;
    }
    // What is not an object is a message without type, whose fields are all absent.
    for (const char* json : {"", "null", "[1]", "\"keydown\"", "{\"type\":"}) {
        const WindowEvent event = WindowEvent::parse(json);
        EXPECT_EQ(event.type(), "") << json;
        EXPECT_TRUE(event.fields().empty()) << json;
    }
    // Built by hand, the fields need no order.
    const WindowEvent built({{"type", std::string("keyup")}, {"code", std::string("KeyA")}});
    EXPECT_EQ(built.type(), "keyup");
    EXPECT_EQ(built.text("code"), "KeyA");
}

// ---- the hook in a component ------------------------------------------------------------------

using shared_ui::testing::FedPage;

// The components are plain functions whose props are compared by value, so the tests collect
// results through these pointers instead. They refer to objects of the running test and must be
// set before the first render, since installer and its handler dereference them unchecked.
std::vector<std::string>* g_received = nullptr;
std::string* g_key = nullptr;
// Tells a render of the installer itself from a call of render() that found nothing to redo.
int g_renders = 0;

// tick gives a test a way to render the installer again without touching the bridge.
struct InstallerProps {
    reactive::Signal<int> tick;
    bool operator==(const InstallerProps&) const = default;
};

// Reading tick subscribes the component to it, so writing the signal causes another render. The
// handler captures the value by copy: the number at the front of a recorded line therefore tells
// which render's handler received the message.
reactive::Element installer(const InstallerProps& props) {
    ++g_renders;
    const int tick = props.tick.read();
    // Later renders pass other handlers; the first one serves for the scope's life.
    auto installed = events::use_key_events([tick](const WindowEvent& event) {
        // An absent field reads as an empty text but keeps its separating space: a message without
        // a type is recorded as "1  KeyA" with two spaces, one without a code as "1 mouseup " with
        // a space at the end.
        g_received->push_back(std::to_string(tick) + " " + std::string(event.type()) + " " + std::string(event.text("code")));
    });
    *g_key = installed.key;
    return reactive::el("div").text(std::to_string(tick)).build();
}

struct HostProps {
    reactive::Signal<bool> shown;
    InstallerProps child;
    bool operator==(const HostProps&) const = default;
};

// Switching shown off replaces the installer with a placeholder, which ends its scope and with it
// the installation. Switching it on again mounts a new installer with a new scope.
reactive::Element host(const HostProps& props) {
    if (!props.shown.read()) return reactive::placeholder();
    return reactive::el("section").child(reactive::component(installer, props.child)).build();
}

// Owns everything that the component writes to, and the page double. Each test keeps its renderer
// in a local variable, so the tree is gone before the destructor clears the pointers. The page is
// shared, so its list of evaluations can still be read after the renderer has been destroyed.
struct Bridge : ::testing::Test {
    std::vector<std::string> received;
    std::string key;
    std::shared_ptr<FedPage> page = std::make_shared<FedPage>();
    HostProps props{reactive::Signal<bool>(true), InstallerProps{reactive::Signal<int>(1)}};
    // Has to be set before render() is called, because the root contexts are handed over while the
    // renderer is being built. Left empty, no filter is provided.
    std::optional<events::KeydownFilter> filter;

    Bridge() {
        g_received = &received;
        g_key = &key;
        g_renders = 0;
    }
    ~Bridge() override {
        g_received = nullptr;
        g_key = nullptr;
    }
    // Returned by pointer so that a test can destroy the tree early with reset() and then look at
    // what the unmount did to the page.
    std::unique_ptr<reactive::TestRenderer> render() {
        return std::make_unique<reactive::TestRenderer>(reactive::component(host, props), [this](reactive::VirtualDom& dom) {
            dom.provide_root_context(reactive::DocumentHandle(page));
            if (filter) dom.provide_root_context(*filter);
        });
    }
    // The index counts every script evaluated on the page, removals included, in order; at()
    // throws when there is none. The message waits in that evaluation's channel, so a test renders
    // before it expects the handler to have run.
    void send(std::size_t evaluation, const std::string& json) { page->evaluations.at(evaluation).to_app.send(json); }
};

TEST_F(Bridge, EveryMessageReachesTheFirstHandlerInOrderAndLaterRendersInstallNothing) {
    auto r = render();
    ASSERT_EQ(page->evaluations.size(), 1u);
    EXPECT_EQ(page->evaluations[0].script, events::listener_script(key));
    send(0, R"({"type":"keydown","code":"Space"})");
    send(0, R"({"type":"keyup","code":"Space"})");
    send(0, R"({"code":"KeyA"})");
    // Nothing the component reads has changed, so this call delivers the three messages without
    // rendering the installer again.
    r->render();
    props.child.tick.write(2);
    r->render();
    // One render for the mount and one for the write to tick. The messages add none.
    EXPECT_EQ(g_renders, 2);
    // Sent after the second render, whose handler carries tick 2; the line is still recorded with
    // a 1 because the first handler stays in use.
    send(0, R"({"type":"mouseup","button":0})");
    r->render();
    EXPECT_EQ(received, (std::vector<std::string>{"1 keydown Space", "1 keyup Space", "1  KeyA", "1 mouseup "}));
    EXPECT_EQ(page->evaluations.size(), 1u) << "a render on the same page installs nothing";
}

TEST_F(Bridge, AKeydownFilterDropsOnlyTheKeydownsItRefuses) {
    // The predicate looks at the code alone, so restricting it to keydowns is the bridge's work.
    // Both the keyup of KeyX and the message without a type get through, although the predicate
    // would refuse them.
    filter = events::KeydownFilter{[](const WindowEvent& e) { return e.text("code") != "KeyX"; }};
    auto r = render();
    for (const char* json : {R"({"type":"keydown","code":"KeyX"})", R"({"type":"keyup","code":"KeyX"})",
                             R"({"type":"keydown","code":"KeyY"})", R"({"code":"KeyX"})"}) {
        send(0, json);
    }
    r->render();
    EXPECT_EQ(received, (std::vector<std::string>{"1 keyup KeyX", "1 keydown KeyY", "1  KeyX"}));
}

TEST_F(Bridge, ARebuiltPageGetsTheSameScriptAgainAndTheSameHandlerHearsIt) {
    auto r = render();
    const std::string first_key = key;
    // Writing the generation stands for the page being built anew: whatever was installed is gone
    // with the old page, so the bridge has to evaluate its script again.
    page->generation.write(1);
    r->render();
    ASSERT_EQ(page->evaluations.size(), 2u);
    EXPECT_EQ(page->evaluations[1].script, page->evaluations[0].script) << "same key, same script";
    EXPECT_EQ(key, first_key);
    // The text "delete window" marks a removal script. The old listeners vanished with their page,
    // so running one on the new page would serve no purpose.
    EXPECT_EQ(count_of(page->scripts().back(), "delete window"), 0u) << "no removal on a rebuilt page";

    // The old page's channel is no longer listened to; the new one reaches the first handler.
    send(0, R"({"type":"keydown","code":"KeyOld"})");
    send(1, R"({"type":"keydown","code":"KeyNew"})");
    r->render();
    EXPECT_EQ(received, (std::vector<std::string>{"1 keydown KeyNew"}));

    // A channel that fails ends its task quietly; the next page brings the bridge back.
    page->evaluations[1].to_app = {};
    r->render();
    page->generation.write(2);
    r->render();
    ASSERT_EQ(page->evaluations.size(), 3u);
    send(2, R"({"type":"keyup","code":"KeyBack"})");
    r->render();
    EXPECT_EQ(received.back(), "1 keyup KeyBack");
}

TEST_F(Bridge, RemovingTheComponentRunsTheRemovalScriptOnceAndStopsListening) {
    auto r = render();
    const std::string installed_key = key;
    page->generation.write(1);
    r->render();
    props.shown.write(false);
    r->render();
    // Evaluation 0 is the install, 1 the install on the rebuilt page and 2 the removal: two
    // installs, but a single removal for the page that exists now.
    ASSERT_EQ(page->evaluations.size(), 3u);
    EXPECT_EQ(page->evaluations[2].script, events::removal_script(installed_key));
    // The channel of the removed bridge still takes the message, but no handler may hear it: the
    // scope that the handler belonged to has ended.
    send(1, R"({"type":"keydown","code":"Space"})");
    r->render();
    EXPECT_TRUE(received.empty());
    props.shown.write(true);
    r->render();
    EXPECT_NE(key, installed_key) << "a new scope makes a new key";
    EXPECT_EQ(page->evaluations.size(), 4u);
    // Destroying the renderer unmounts the tree, which must clean up just as hiding the component
    // does: evaluation 3 was the new install, and 4 is its removal.
    r.reset();
    EXPECT_EQ(page->evaluations.size(), 5u);
    EXPECT_EQ(page->evaluations[4].script, events::removal_script(key));
}

// ---- several installations on one page -------------------------------------------------------

std::vector<std::string>* g_heard = nullptr;
// Each ear writes here on every render, so it holds the key of whichever rendered last. Ears on
// the same page get the same key; a tree on another page overwrites it with a different one.
std::string* g_shared_key = nullptr;

// name is put in front of each message heard, so a test can tell the installations apart and see
// their order.
struct EarProps {
    std::string name;
    events::PopupEscape popup_escape = events::PopupEscape::Withheld;
    bool operator==(const EarProps&) const = default;
};

reactive::Element ear(const EarProps& props) {
    *g_shared_key = events::use_key_events(
                        [name = props.name](const WindowEvent& event) {
                            // The name was copied into the handler, which lives on after the props
                            // of the render that created it.
                            g_heard->push_back(name + " " + std::string(event.text("code")));
                        },
                        props.popup_escape)
                        .key;
    return reactive::el("i").build();
}

// A signal for each ear lets a test remove them one at a time. window_hears goes to the first ear
// only; the second keeps the default, Withheld.
struct EarsProps {
    reactive::Signal<bool> first;
    reactive::Signal<bool> second;
    events::PopupEscape window_hears = events::PopupEscape::Withheld;
    bool operator==(const EarsProps&) const = default;
};

// The second sits inside the first's sibling, as a list's bridge sits inside its window's.
reactive::Element ears(const EarsProps& props) {
    return reactive::el("div")
        .child(props.first.read() ? reactive::component(ear, EarProps{"window", props.window_hears})
                                  : reactive::placeholder())
        .child(reactive::el("section").child(props.second.read() ? reactive::component(ear, EarProps{"list"})
                                                                 : reactive::placeholder()))
        .build();
}

TEST(SharedBridge, APageRunsOneScriptAndEachInstallationHearsEveryMessageOnce) {
    std::vector<std::string> heard;
    std::string key;
    g_heard = &heard;
    g_shared_key = &key;
    auto page = std::make_shared<FedPage>();
    auto other_page = std::make_shared<FedPage>();
    EarsProps props{reactive::Signal<bool>(true), reactive::Signal<bool>(true)};
    // The page is captured by value, so the shared pointer stays alive for as long as the lambda
    // does. Every tree built here uses the same props, and so the same two signals.
    const auto render_on = [&](std::shared_ptr<FedPage> on) {
        return std::make_unique<reactive::TestRenderer>(reactive::component(ears, props), [on](reactive::VirtualDom& dom) {
            dom.provide_root_context(reactive::DocumentHandle(on));
        });
    };
    auto r = render_on(page);
    ASSERT_EQ(page->evaluations.size(), 1u) << "one script for the page's two installations";
    EXPECT_EQ(page->evaluations[0].script, events::listener_script(key));
    // Kept aside because rendering on the other page below overwrites key.
    const std::string page_key = key;
    page->evaluations[0].to_app.send(R"({"type":"keydown","code":"KeyA"})");
    r->render();
    // One message yields two lines, in the order in which the ears were mounted. A script for each
    // installation would have delivered it twice to both.
    EXPECT_EQ(heard, (std::vector<std::string>{"window KeyA", "list KeyA"}));

    // Another window's page has a bridge of its own.
    {
        // This tree mounts both of its ears as well, so one evaluation here again means a shared
        // script. It is unmounted at the end of the block, where two installations leave but only
        // one removal is evaluated.
        auto other = render_on(other_page);
        ASSERT_EQ(other_page->evaluations.size(), 1u);
        EXPECT_NE(key, page_key);
    }
    ASSERT_EQ(other_page->evaluations.size(), 2u);
    EXPECT_EQ(other_page->evaluations[1].script, events::removal_script(key)) << "its last installation took it off";
    EXPECT_EQ(page->evaluations.size(), 1u) << "the first page kept its bridge";

    // A rebuilt page gets the script once, and both still hear it.
    heard.clear();
    // The rebuild concerns both installations, yet only one of them may put the script back; two
    // evaluations here would make every key arrive twice.
    page->generation.write(1);
    r->render();
    ASSERT_EQ(page->evaluations.size(), 2u);
    EXPECT_EQ(page->evaluations[1].script, page->evaluations[0].script);
    page->evaluations[1].to_app.send(R"({"type":"keyup","code":"KeyB"})");
    r->render();
    EXPECT_EQ(heard, (std::vector<std::string>{"window KeyB", "list KeyB"}));

    // One installation leaving takes nothing off the page; the other goes on hearing, and the last
    // one to leave removes the script once.
    heard.clear();
    // The first ear is also the one that mounted first, so the bridge must not depend on it: the
    // script and its channel have to go on serving the second.
    props.first.write(false);
    r->render();
    EXPECT_EQ(page->evaluations.size(), 2u);
    page->evaluations[1].to_app.send(R"({"type":"keyup","code":"KeyC"})");
    r->render();
    EXPECT_EQ(heard, (std::vector<std::string>{"list KeyC"}));
    props.second.write(false);
    r->render();
    ASSERT_EQ(page->evaluations.size(), 3u);
    EXPECT_EQ(page->evaluations[2].script, events::removal_script(page_key));
    // Both ears are already gone, so destroying the tree finds nothing to remove and the count
    // stays at 3.
    r.reset();
    EXPECT_EQ(page->evaluations.size(), 3u);
    g_heard = nullptr;
    g_shared_key = nullptr;
}

// The Escape typed in a popup's field reaches only the installation that asks for it (the main
// window's keys); every other key reaches all of them.
TEST(SharedBridge, APopupFieldsEscapeReachesOnlyTheInstallationThatHearsIt) {
    std::vector<std::string> heard;
    std::string key;
    g_heard = &heard;
    g_shared_key = &key;
    auto page = std::make_shared<FedPage>();
    // The two ears differ in this setting only: the window asks for the popup's Escape, the list
    // keeps Withheld.
    EarsProps props{reactive::Signal<bool>(true), reactive::Signal<bool>(true), events::PopupEscape::Heard};
    {
        reactive::TestRenderer r(reactive::component(ears, props), [page](reactive::VirtualDom& dom) {
            dom.provide_root_context(reactive::DocumentHandle(page));
        });
        ASSERT_EQ(page->evaluations.size(), 1u);
        // The two messages differ in popupField alone. The first reaches just the window; the
        // second, typed in an ordinary field, reaches both, which makes three lines in all. So
        // typing by itself does not withhold an Escape.
        page->evaluations[0].to_app.send(R"({"type":"keydown","code":"Escape","typing":true,"popupField":true})");
        page->evaluations[0].to_app.send(R"({"type":"keydown","code":"Escape","typing":true})");
        r.render();
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"window Escape", "window Escape", "list Escape"}));
    // The pointers refer to locals of this test and are cleared before those go. The block above
    // has already destroyed the renderer, so no ear can use them any more.
    g_heard = nullptr;
    g_shared_key = nullptr;
}

}  // namespace
