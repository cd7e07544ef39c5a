// The alert card: what each kind of alert shows, text versus markup, and how presses, clicks, the
// text field and keys answer (or do not answer) the window's alert store.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/state/alert_store.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "reactive/test_renderer.hpp"
#include "ui/components/alert/alert.hpp"

namespace {

using namespace tolvane::engine::state;
using tolvane::ui::components::alert::alert_layer;

// Declared ahead because AlertWindow::card calls it, while its body stands below that struct.
std::string squash(std::string html);

struct WindowProps {
    AlertLens alert;
    bool operator==(const WindowProps&) const = default;
};

// A window root as the desk's are: it provides its alert and places the layer.
reactive::Element window(const WindowProps& p) {
    // The hook is called for the context it provides; its value 0 is not used. The same lens also
    // goes straight to alert_layer below.
    reactive::use_hook([&] {
        reactive::provide_context(p.alert);
        return 0;
    });
    return reactive::el("div").cls("window").child(alert_layer(p.alert));
}

// The member order matters: each default initialiser reads the member before it, so the lens comes
// from a built store and the renderer from a built lens. Destruction runs the other way, and the
// renderer goes before the store it shows.
struct AlertWindow {
    reactive::Store<AlertStore> store{AlertStore{}};
    AlertLens alert = store.lens();
    reactive::TestRenderer r{reactive::component(window, WindowProps{alert})};

    // The card with each button written as [caption] and the text field as [field: value].
    std::string card() {
        // Rendering first brings in what a test has changed through the lens since the last
        // render. With no card on screen the result is an empty string, which the tests use to
        // mean closed.
        r.render();
        return squash(r.html_of(".alert-background"));
    }
    // Sends a mousedown and no click. It does not render beforehand, so the card must already have
    // been rendered, as through card(). The cases use button 0 as the primary and 2 as the
    // secondary one.
    void press(std::string_view selector, int button) {
        reactive::MouseData mouse;
        mouse.button = button;
        r.dispatch(selector, "mousedown", mouse);
        r.render();
    }
    // Finds the button by its whole text, so "Save" does not hit "Don't Save". It returns right
    // after the render, since the node pointers of the loop belong to the tree before it. An
    // unknown caption fails the test without stopping it.
    void click(const std::string& caption) {
        r.render();
        for (const reactive::TestDom::Node* n : r.dom().query_all("button")) {
            if (text(*n) == caption) {
                r.dispatch(n->id, "click");
                r.render();
                return;
            }
        }
        ADD_FAILURE() << "no button " << caption << " in " << card();
    }
    // Joins the node's own text with that of its descendants, depth first, so a caption is found
    // even when it sits in nested elements.
    static std::string text(const reactive::TestDom::Node& n) {
        std::string out = n.text;
        for (const reactive::TestDom::Node* c : n.children) out += text(*c);
        return out;
    }
    // "(none)" tells a missing element from one that is there with empty text.
    std::string text_of(std::string_view selector) {
        r.render();
        const reactive::TestDom::Node* n = r.dom().query(selector);
        return n ? text(*n) : "(none)";
    }
};

// Each button as [its text], each text field as [field].
std::string squash(std::string html) {
    // Drops what stands between angle brackets and keeps the rest as it is; entities are not
    // decoded, so escaped text stays escaped in the result.
    const auto tags_removed = [](std::string_view inner) {
        std::string out;
        bool in_tag = false;
        for (char c : inner) {
            if (c == '<') in_tag = true;
            else if (c == '>') in_tag = false;
            else if (!in_tag) out += c;
        }
        return out;
    };
    // Each pass removes one button, so searching from the start again finds the next and the loop
    // ends. The 9 is the length of the closing tag. The text handed to tags_removed begins with
    // the opening tag, which it drops, and the new string is complete before html is changed.
    // Relies on each button having a closing tag.
    for (std::size_t at; (at = html.find("<button")) != std::string::npos;) {
        const std::size_t end = html.find("</button>", at);
        html.replace(at, end + 9 - at, "[" + tags_removed(std::string_view(html).substr(at, end - at)) + "]");
    }
    // An input has no closing tag, so the replacement ends at the first closing bracket. Its value
    // is lost here: the card text shows that there is a field, not what is in it.
    for (std::size_t at; (at = html.find("<input")) != std::string::npos;) {
        html.replace(at, html.find('>', at) + 1 - at, "[field]");
    }
    return html;
}

// A new flag, not yet set, on each call. Sharing it lets a test keep its own handle and see when
// the alert sets it.
std::shared_ptr<std::atomic<bool>> flag() { return std::make_shared<std::atomic<bool>>(false); }

}  // namespace

TEST(AlertPopup, EachKindOfAlertShowsItsFieldsAndButtonsInOrder) {
    const std::string open = "<div class=\"alert-background\"><div class=\"alert-card vertical\">";
    const std::string close = "</div></div>";
    // A part the card leaves out still renders a placeholder, so position tells which one is
    // missing. After the title come five slots: message, progress line, text field, the Cancel row
    // of a progress alert, and the button row of a question. The button row has three of its own:
    // second answer, Cancel, confirm.
    const std::string none = "<!--placeholder-->";
    struct Case {
        const char* kind;
        std::function<void(const AlertLens&)> show;
        std::string card;
    };
    const std::vector<Case> cases = {
        {"message", [](const AlertLens& a) { show_ok_alert(a, "Saved", "All done."); },
         open + "<div class=\"alert-title label\">Saved</div><div class=\"alert-content label\">All done.</div>" + none +
             none + none + "<div class=\"horizontal end alert-actions\">" + none + none + "<div class=\"\">[OK]</div></div>" +
             close},
        {"destructive confirmation",
         [](const AlertLens& a) {
             // The positional fields are title, message, confirm caption, optional second caption,
             // style of the confirm button, whether Cancel is offered, and an optional text whose
             // presence brings the text field. An empty message gives a placeholder, not an empty
             // element.
             show_alert(a, {"Delete output?", "", "Delete", std::nullopt, AlertButtonStyle::Danger, true, std::nullopt});
         },
         open + "<div class=\"alert-title label\">Delete output?</div>" + none + none + none + none +
             "<div class=\"horizontal end alert-actions\">" + none +
             "[Cancel]<div class=\"alert-button-danger\">[Delete]</div></div>" + close},
        {"question with a second answer",
         [](const AlertLens& a) {
             show_alert(a, {"Save changes?", "Before quitting.", "Save", "Don't Save", AlertButtonStyle::Submit, true,
                            std::nullopt});
         },
         open + "<div class=\"alert-title label\">Save changes?</div><div class=\"alert-content label\">Before "
                "quitting.</div>" +
             none + none + none +
             "<div class=\"horizontal end alert-actions\"><div class=\"alert-button-no\">[Don't Save]</div>[Cancel]"
             "<div class=\"alert-button-submit\">[Save]</div></div>" +
             close},
        {"second answer without Cancel: its wrapper has no class",
         [](const AlertLens& a) {
             show_alert(a, {"Keep?", "", "Keep", "Drop", AlertButtonStyle::Plain, false, std::nullopt});
         },
         open + "<div class=\"alert-title label\">Keep?</div>" + none + none + none + none +
             "<div class=\"horizontal end alert-actions\"><div>[Drop]</div>" + none + "<div class=\"\">[Keep]</div></div>" +
             close},
        {"prompt",
         [](const AlertLens& a) {
             // "Group 2" does not appear in the expected card because squash reduces the whole
             // input to [field].
             show_alert(a, {"New group", "", "Add", std::nullopt, AlertButtonStyle::Submit, true, "Group 2"});
         },
         open + "<div class=\"alert-title label\">New group</div>" + none + none + "[field]" + none +
             "<div class=\"horizontal end alert-actions\">" + none +
             "[Cancel]<div class=\"alert-button-submit\">[Add]</div></div>" + close},
        {"busy", [](const AlertLens& a) { show_busy_alert(a, "Loading\u2026", "show.tvproject"); },
         open + "<div class=\"alert-title label\">Loading\u2026</div><div class=\"alert-content "
                "label\">show.tvproject</div>" +
             none + none + none + none + close},
        {"progress",
         [](const AlertLens& a) {
             // The empty message leaves the first slot a placeholder, and set_alert_message fills
             // the second one. Having a cancel flag is what brings the Cancel row; the busy case
             // above has neither.
             show_progress_alert(a, "Splitting\u2026", "", flag());
             set_alert_message(a, "Channel 3 of 8");
         },
         open + "<div class=\"alert-title label\">Splitting\u2026</div>" + none +
             "<div class=\"alert-content label\">Channel 3 of 8</div>" + none +
             "<div class=\"horizontal end alert-actions\">[Cancel]</div>" + none + close},
        {"a style byte past 2 is a submit button",
         [](const AlertLens& a) {
             show_alert(a, {"Go on?", "", "Go", std::nullopt, static_cast<AlertButtonStyle>(3), true, std::nullopt});
         },
         open + "<div class=\"alert-title label\">Go on?</div>" + none + none + none + none +
             "<div class=\"horizontal end alert-actions\">" + none +
             "[Cancel]<div class=\"alert-button-submit\">[Go]</div></div>" + close},
    };
    for (const Case& c : cases) {
        AlertWindow w;
        // This call also does the first render, so the alert then arrives as a change to a mounted
        // window, not as its initial state.
        EXPECT_EQ(w.card(), "") << c.kind << ": nothing while closed";
        c.show(w.alert);
        EXPECT_EQ(w.card(), c.card) << c.kind;
    }
}

TEST(AlertPopup, TheMessageIsTextAndOnlyTheProgressLineIsMarkup) {
    AlertWindow w;
    // The text has both an opening tag and an ampersand. text_of reads node text and must return
    // it unchanged, while the serialised card further down must not contain the tag.
    show_ok_alert(w.alert, "<b>&", "<b>&");
    EXPECT_EQ(w.text_of(".alert-title"), "<b>&");
    EXPECT_EQ(w.text_of(".alert-content"), "<b>&");
    EXPECT_EQ(w.card().find("<b>"), std::string::npos) << w.card();

    // Writes the field directly, without set_alert_message, to show that the card itself inserts
    // this line as markup. Escaping is therefore up to whoever writes the field.
    w.alert.update([](AlertStore& a) { a.message_html = "Copied <b>2</b> of 5"; });
    EXPECT_NE(w.card().find("<div class=\"alert-content label\">Copied <b>2</b> of 5</div>"), std::string::npos)
        << w.card();
    // What the progress loops write passes through the store's escaping.
    set_alert_message(w.alert, "<b>&");
    EXPECT_EQ(w.card().find("<b>"), std::string::npos) << w.card();
}

TEST(AlertPopup, ButtonsAndBackdropAnswerWithTheirChoice) {
    struct Case {
        const char* what;
        AlertQuestion question;
        std::function<void(AlertWindow&)> act;
        std::optional<AlertChoice> answer;  // none: no answer, the card stays
    };
    // The two questions differ in whether Cancel is offered, and that decides whether a press on
    // the backdrop is an answer.
    const AlertQuestion save{"Save?", "", "Save", "Don't Save", AlertButtonStyle::Submit, true, std::nullopt};
    const AlertQuestion ok{"Note", "Read me.", "OK", std::nullopt, AlertButtonStyle::Plain, false, std::nullopt};
    const std::vector<Case> cases = {
        {"confirm button", save, [](AlertWindow& w) { w.click("Save"); }, AlertChoice::Confirm},
        {"second button", save, [](AlertWindow& w) { w.click("Don't Save"); }, AlertChoice::Second},
        {"Cancel button", save, [](AlertWindow& w) { w.click("Cancel"); }, AlertChoice::Cancel},
        {"primary press on the backdrop", save, [](AlertWindow& w) { w.press(".alert-background", 0); },
         AlertChoice::Cancel},
        {"secondary press on the backdrop", save, [](AlertWindow& w) { w.press(".alert-background", 2); },
         std::nullopt},
        {"press inside the card", save, [](AlertWindow& w) { w.press(".alert-title", 0); }, std::nullopt},
        {"backdrop without Cancel", ok, [](AlertWindow& w) { w.press(".alert-background", 0); }, std::nullopt},
        {"OK of a message", ok, [](AlertWindow& w) { w.click("OK"); }, AlertChoice::Confirm},
    };
    for (const Case& c : cases) {
        AlertWindow w;
        AlertReplyReceiver reply = show_alert(w.alert, c.question);
        // The card has to be rendered before the action, because press() dispatches without
        // rendering first.
        w.card();
        c.act(w);
        // try_recv does not wait, so the answer must have been sent by the time the action
        // returns.
        const std::optional<AlertReply> got = reply.try_recv();
        // Reduces the reply to its choice. No reply becomes an empty optional, which equals the
        // expectation of the cases that must not answer.
        EXPECT_EQ(got ? std::optional<AlertChoice>(got->choice) : std::nullopt, c.answer) << c.what;
        EXPECT_EQ(w.card().empty(), c.answer.has_value()) << c.what << ": an answer closes the card";
    }
}

TEST(AlertPopup, ThePromptSendsTheTypedTextWithEveryAnswer) {
    for (const char* how : {"confirm", "cancel", "enter"}) {
        AlertWindow w;
        AlertReplyReceiver reply =
            show_alert(w.alert, {"New group", "", "Add", std::nullopt, AlertButtonStyle::Submit, true, "Group 2"});
        w.card();
        // Replaces the "Group 2" the prompt was opened with. The reply is checked for "Strings",
        // so one that still carried the opening text would fail.
        w.r.dispatch("input", "input", reactive::FormData{"Strings", {}, std::nullopt});
        w.r.render();
        const std::string_view h = how;
        if (h == "confirm") w.click("Add");
        if (h == "cancel") w.click("Cancel");
        // Enter goes to the input element itself, the way it arrives while the user is typing; the
        // busy test below sends its keys through alert_handle_key.
        if (h == "enter") {
            reactive::KeyboardData enter;
            enter.key = "Enter";
            w.r.dispatch("input", "keydown", enter);
            w.r.render();
        }
        const std::optional<AlertReply> got = reply.try_recv();
        // Must be an ASSERT, since the lines below dereference the reply.
        ASSERT_TRUE(got) << how;
        EXPECT_EQ(got->choice, h == "cancel" ? AlertChoice::Cancel : AlertChoice::Confirm) << how;
        // Cancel carries the typed text too, so a receiver has to look at the choice before it
        // uses the text.
        EXPECT_EQ(got->text, std::optional<std::string>("Strings")) << how;
    }
}

TEST(AlertPopup, ABusyAlertStaysOpenAndOnlyItsCancelFlagHearsCancel) {
    AlertWindow w;
    show_busy_alert(w.alert, "Loading\u2026", "");
    const std::string busy = w.card();
    w.press(".alert-background", 0);
    // Both keys return true although neither changes the card: the return value does not mean that
    // the alert was answered.
    EXPECT_TRUE(alert_handle_key(w.alert, "Enter"));
    EXPECT_TRUE(alert_handle_key(w.alert, "Escape"));
    EXPECT_EQ(w.card(), busy) << "a busy alert without a cancel flag has nothing to answer";

    const auto cancel = flag();
    // Replaces the busy alert directly, with no close in between. The test keeps its own handle on
    // the flag to read it afterwards.
    show_progress_alert(w.alert, "Splitting\u2026", "", cancel);
    // Cancel sets the flag and changes the progress line, but the card stays up. Only the
    // close_alert at the end takes it down.
    w.click("Cancel");
    EXPECT_TRUE(cancel->load());
    EXPECT_EQ(w.text_of(".alert-content"), "Cancelling\u2026");
    const std::string cancelling = w.card();
    w.click("Cancel");
    EXPECT_TRUE(alert_handle_key(w.alert, "Escape"));
    w.press(".alert-background", 0);
    EXPECT_EQ(w.card(), cancelling) << "a second Cancel changes nothing more";
    close_alert(w.alert);
    EXPECT_EQ(w.card(), "");
}
