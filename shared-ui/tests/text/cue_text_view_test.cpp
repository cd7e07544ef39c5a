// The cue text view: its element tree and ids, the fit script started by the mount, updates that
// need no script, and the dispose script sent once on removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/cue_text/cue_text.hpp"
#include "page_run.hpp"
#include "reactive/component.hpp"
#include "reactive/mounted_element.hpp"
#include "reactive/signal.hpp"
#include "reactive/test_renderer.hpp"

using namespace shared_ui::components;

namespace {

// The test keeps the same signals that it hands to the owner, so a write to one of them changes
// what the owner reads at the next render.
struct OwnerProps {
    reactive::Signal<CueTextProps> view;
    reactive::Signal<bool> shown;
    bool operator==(const OwnerProps&) const = default;
};

// With shown false the tree has no view child, which is how the tests remove the view; setting it
// back to true mounts a fresh one.
reactive::Element owner(const OwnerProps& p) {
    if (!p.shown.read()) return reactive::el("main");
    return reactive::el("main").child(reactive::component(cue_text, p.view.read()));
}

// The scroll behaviour is fixed to "smooth", so the tests that compare fit scripts have to pass
// the same word.
CueTextProps view(std::string text, std::uint64_t row = 0, bool after_fit = false) {
    return CueTextProps{std::move(text), "smooth", row, after_fit};
}

// A mounted view together with the signals that drive it. The order of the members matters: r is
// built from props, so props has to be declared first.
struct View {
    OwnerProps props;
    reactive::TestRenderer r;
    explicit View(CueTextProps first)
        : props{reactive::Signal<CueTextProps>(std::move(first)), reactive::Signal<bool>(true)},
          r(reactive::component(owner, props)) {
        // Mounts the view at once, so that its ids and its first script are there when the
        // constructor returns.
        r.render();
    }
    // Both id getters dereference the query result, so call them only while the view is shown.
    std::string wrap_id() { return *r.dom().query(".cue-text-content")->attribute("id"); }
    std::string body_id() { return *r.dom().query(".cue-text-body")->attribute("id"); }
    // Empties the page's list as it reads it: each call returns just the scripts sent since the
    // call before.
    std::vector<std::string> take_scripts() { return std::exchange(r.page().scripts, {}); }
};

// Lower-case 8-4-4-4-12 hexadecimal, version 4, RFC 4122 variant.
bool is_uuid_v4(const std::string& text) {
    // The length check comes first because the fixed positions 14 and 19 below rely on it.
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    // Position 14 opens the third group (8 + 1 + 4 + 1) and holds the version; position 19 opens
    // the fourth (14 + 4 + 1) and holds the variant, one of 8, 9, a or b.
    return text[14] == '4' && std::string("89ab").find(text[19]) != std::string::npos;
}

}  // namespace

TEST(CueTextView, RendersTheDisplayFormUnderIdsFromOneUuid) {
    View v(view("Stand by\nGo <now>", 12, true));
    const std::string wrap = v.wrap_id();
    ASSERT_EQ(wrap.rfind("cue-txt-w-", 0), 0u) << wrap;
    // The prefix "cue-txt-w-" is 10 characters long, so the rest is the UUID that the body id must
    // repeat.
    const std::string uuid = wrap.substr(10);
    EXPECT_TRUE(is_uuid_v4(uuid)) << uuid;
    EXPECT_EQ(v.body_id(), "cue-txt-b-" + uuid);
    // The complete markup is compared: row 12 and the after-fit flag arrive as data attributes,
    // and the body starts at opacity 0 because the fit script reveals it later.
    EXPECT_EQ(v.r.html(), "<main><div class=\"cue-text\"><div class=\"cue-text-content\" id=\"" + wrap +
                              "\" data-cue-scroll-pos=\"12\" data-scroll-after-fit=\"1\"><span class=\"cue-text-body\" "
                              "style=\"opacity: 0;\" id=\"" +
                              v.body_id() + "\">Stand by<br>Go &lt;now&gt;</span></div></div></main>");

    // Writes new props to the view that is already mounted. This text is markup, so the click
    // handler and the script must be gone, and the attributes must follow to "3" and "0" under
    // unchanged ids.
    v.props.view.write(view("<p onclick=\"x()\">Go</p><script>x()</script>", 3, false));
    v.r.render();
    EXPECT_EQ(v.r.html_of(".cue-text-body"),
              "<span class=\"cue-text-body\" style=\"opacity: 0;\" id=\"" + v.body_id() + "\"><p>Go</p></span>");
    EXPECT_EQ(*v.r.dom().query(".cue-text-content")->attribute("data-cue-scroll-pos"), "3");
    EXPECT_EQ(*v.r.dom().query(".cue-text-content")->attribute("data-scroll-after-fit"), "0");
    EXPECT_EQ(v.wrap_id(), wrap) << "the ids are made once";

    // A second view alive at the same time must not share ids, since the page scripts find their
    // elements by them.
    View other(view("x"));
    EXPECT_NE(other.wrap_id(), wrap);
}

TEST(CueTextView, MountStartsTheFitAndRemovalDisposesOnce) {
    View v(view("Go"));
    const std::string wrap = v.wrap_id();
    // Taking the scripts here also clears the list, so the check after the update sees only what
    // the update sent.
    EXPECT_EQ(v.take_scripts(), (std::vector<std::string>{cue_text_fit_script(wrap, v.body_id(), "smooth")}));

    // Text, row and fit changes reach the page through the element alone: its observers refit.
    v.props.view.write(view("Go now", 4, true));
    v.r.render();
    EXPECT_TRUE(v.take_scripts().empty());

    // Removal and new mount happen without reading the scripts in between, so a single take shows
    // both and their order.
    v.props.shown.write(false);
    v.r.render();
    v.props.shown.write(true);  // a new view: new ids, a new fit
    v.r.render();
    const auto scripts = v.take_scripts();
    // ASSERT stops the test here, because the lines below index both entries.
    ASSERT_EQ(scripts.size(), 2u);
    // The dispose script must name the id saved before the removal; by now wrap_id() returns that
    // of the new view.
    EXPECT_EQ(scripts[0], "(function () { const state = window['_cueTextState_' + '" + wrap +
                              "']; if (state) state.dispose(); })();");
    EXPECT_EQ(scripts[1], cue_text_fit_script(v.wrap_id(), v.body_id(), "smooth"));
}

TEST(CueTextView, FitScriptCarriesItsValues) {
    // The id holds a quote and a backslash, both of which would break a single-quoted JavaScript
    // string. They must arrive as \' and \\. Comparing rfind from position 0 with 0 tests the
    // start of the script only.
    const std::string script = cue_text_fit_script("w'1\\", "b", "instant");
    EXPECT_EQ(script.rfind("const wrapId = 'w\\'1\\\\';\nconst bodyId = 'b';\nconst behavior = 'instant';\n", 0), 0u)
        << script.substr(0, 120);
    EXPECT_EQ(cue_text_dispose_script("a'b"),
              "(function () { const state = window['_cueTextState_' + 'a\\'b']; if (state) state.dispose(); })();");
}

// The fit script in a real page with a cue list whose rows are 40 + 10 + 1 + 2 x 1 = 53 px
// apart, animation frames run one by one.
TEST(CueTextView, FitsRevealsAndKeepsTheRowInView) {
    View v(view("Go", 0, true));
    // The test renderer only records the mount script; the scenario below runs it by hand, a
    // second time for the view that starts over.
    const std::string fit = v.take_scripts().at(0);
    // The padding leaves 380 x 180 px for the text. The list shows 300 px of a 5300 px column,
    // which is room for 100 rows of 53 px.
    const std::string css =
        "<style>.cue-text { display: flex; flex-direction: column; width: 400px; height: 200px; }"
        ".cue-text-content { flex: 1; padding: 10px; overflow: hidden; }"
        ".cue-text-body { display: inline-block; }"
        "#cue-list-scroll { height: 300px; overflow: auto; --element-height: 40px; --padding: 10px; "
        "--border-width: 1px; --separator-spacing: 1px; }</style>"
        "<div id=\"cue-list-scroll\"><div style=\"height: 5300px\"></div></div>";
    // The list's scrollTo is replaced by a recorder, so these calls move nothing and each is noted
    // as "top behavior". The scripts go in as JSON string literals, which keeps their quotes and
    // line breaks intact inside the scenario. Each settle() lets the observers notice a change
    // before frame() runs the work they queued.
    const std::string js = R"js(
const wrap = document.querySelector('.cue-text-content');
const body = document.querySelector('.cue-text-body');
const list = document.getElementById('cue-list-scroll');
const events = [];
window.addEventListener('cueTextDidScroll', (e) => events.push(e.detail));
const scrolls = [];
list.scrollTo = (o) => scrolls.push(o.top + ' ' + o.behavior);
const ready = () => wrap.classList.contains('cue-text-ready');
const refit = async (text) => { body.textContent = text; await settle(); frame(); frame(); frame(); };
run()js" + reactive::script_json_string(fit) +
                           R"js();
frame();
note('fitted ' + body.style.fontSize + ' ' + ready());
frame(); frame();
note('shown ' + ready() + ' [' + body.style.opacity + '] ' + events.join() + ' | ' + scrolls.join());
body.textContent = 'first change'; await settle();
body.textContent = 'W'.repeat(3000); await settle();
note('hidden ' + ready() + ' [' + body.style.opacity + ']');
frame(); frame(); frame(); frame();
note('one reveal ' + events.length + ' at ' + body.style.fontSize);
wrap.style.setProperty('--cue-text-max-font-size', '3px');
await refit('Go');
note('max below 6: ' + body.style.fontSize);
wrap.style.removeProperty('--cue-text-max-font-size');
wrap.dataset.scrollAfterFit = '0';
wrap.dataset.cueScrollPos = '6';
scrolls.length = 0;
await refit('Go again');
note('lifted ' + scrolls.join() + ' events ' + events.length);
wrap.dataset.cueScrollPos = '20';
await refit('Go far');
note('far ' + scrolls.join());
// A view that starts over a row it covers takes its room and lifts the row before any frame, while
// its text is still hidden.
wrap.dataset.cueScrollPos = '6';
scrolls.length = 0;
wrap.parentElement.classList.remove('cue-text-placed');
run()js" + reactive::script_json_string(fit) +
                           R"js();
note('lifted at start ' + scrolls.join() + ' ' + ready() + ' placed ' +
     wrap.parentElement.classList.contains('cue-text-placed'));
frame(); frame(); frame();
run()js" + reactive::script_json_string(cue_text_dispose_script(v.wrap_id())) +
                           R"js();
const gone = ['_cueTextState_', '_cueTextRO_', '_cueTextMO_'].every((k) => window[k + wrap.id] === undefined);
body.textContent = 'after dispose'; await settle();
note('disposed ' + gone + ' frames ' + frames.size);
)js";
    // The styles and the markup of the first render form the page; the scenario changes the
    // elements directly, without the renderer.
    const auto out = text_tests::run_on_virtual_clock(css + v.r.html(), js);
    if (!out) GTEST_SKIP() << "no browser";
    // Row 0 is centred: 0 - (300 - 53) / 2 = -123.5. Row 6 ends at 7 x 53 = 371, so lifting it to
    // the lower edge takes 371 - 300 = 71. Row 20 adds no scroll, so "far" repeats the old entry.
    // Two quick text changes give one reveal, the second event; the refit to "Go" gives the third,
    // and with scrollAfterFit at 0 no more follow. Sizes stop at 6px even under a 3px maximum.
    EXPECT_EQ(*out,
              "fitted 72px false\n"
              "shown true [] 0 | -123.5 smooth\n"
              "hidden false [0]\n"
              "one reveal 2 at 6px\n"
              "max below 6: 6px\n"
              "lifted 71 smooth events 3\n"
              "far 71 smooth\n"
              "lifted at start 71 smooth false placed true\n"
              "disposed true frames 0");
}
