// The cue text view: its element tree and ids, the fit script started by the mount, updates that
// need no script, and the dispose script sent once on removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/cue_text/cue_text.hpp"
#include "reactive/component.hpp"
#include "reactive/signal.hpp"
#include "reactive/test_renderer.hpp"

using namespace shared_ui::components;

namespace {

struct OwnerProps {
    reactive::Signal<CueTextProps> view;
    reactive::Signal<bool> shown;
    bool operator==(const OwnerProps&) const = default;
};

reactive::Element owner(const OwnerProps& p) {
    if (!p.shown.read()) return reactive::el("main");
    return reactive::el("main").child(reactive::component(cue_text, p.view.read()));
}

CueTextProps view(std::string text, std::uint64_t row = 0, bool after_fit = false) {
    return CueTextProps{std::move(text), "smooth", row, after_fit};
}

struct View {
    OwnerProps props;
    reactive::TestRenderer r;
    explicit View(CueTextProps first)
        : props{reactive::Signal<CueTextProps>(std::move(first)), reactive::Signal<bool>(true)},
          r(reactive::component(owner, props)) {
        r.render();
    }
    std::string wrap_id() { return *r.dom().query(".cue-text-content")->attribute("id"); }
    std::string body_id() { return *r.dom().query(".cue-text-body")->attribute("id"); }
    std::vector<std::string> take_scripts() { return std::exchange(r.page().scripts, {}); }
};

// Lower-case 8-4-4-4-12 hexadecimal, version 4, RFC 4122 variant.
bool is_uuid_v4(const std::string& text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return text[14] == '4' && std::string("89ab").find(text[19]) != std::string::npos;
}

}  // namespace

TEST(CueTextView, RendersTheDisplayFormUnderIdsFromOneUuid) {
    View v(view("Stand by\nGo <now>", 12, true));
    const std::string wrap = v.wrap_id();
    ASSERT_EQ(wrap.rfind("cue-txt-w-", 0), 0u) << wrap;
    const std::string uuid = wrap.substr(10);
    EXPECT_TRUE(is_uuid_v4(uuid)) << uuid;
    EXPECT_EQ(v.body_id(), "cue-txt-b-" + uuid);
    EXPECT_EQ(v.r.html(), "<main><div class=\"cue-text\"><div class=\"cue-text-content\" id=\"" + wrap +
                              "\" data-cue-scroll-pos=\"12\" data-scroll-after-fit=\"1\"><span class=\"cue-text-body\" "
                              "style=\"opacity: 0;\" id=\"" + v.body_id() +
                              "\">Stand by<br>Go &lt;now&gt;</span></div></div></main>");

    v.props.view.write(view("<p onclick=\"x()\">Go</p><script>x()</script>", 3, false));
    v.r.render();
    EXPECT_EQ(v.r.html_of(".cue-text-body"), "<span class=\"cue-text-body\" style=\"opacity: 0;\" id=\"" +
                                                 v.body_id() + "\"><p>Go</p></span>");
    EXPECT_EQ(*v.r.dom().query(".cue-text-content")->attribute("data-cue-scroll-pos"), "3");
    EXPECT_EQ(*v.r.dom().query(".cue-text-content")->attribute("data-scroll-after-fit"), "0");
    EXPECT_EQ(v.wrap_id(), wrap) << "the ids are made once";

    View other(view("x"));
    EXPECT_NE(other.wrap_id(), wrap);
}

TEST(CueTextView, MountStartsTheFitAndRemovalDisposesOnce) {
    View v(view("Go"));
    const std::string wrap = v.wrap_id();
    EXPECT_EQ(v.take_scripts(), (std::vector<std::string>{cue_text_fit_script(wrap, v.body_id(), "smooth")}));

    // Text, row and fit changes reach the page through the element alone: its observers refit.
    v.props.view.write(view("Go now", 4, true));
    v.r.render();
    EXPECT_TRUE(v.take_scripts().empty());

    v.props.shown.write(false);
    v.r.render();
    v.props.shown.write(true);  // a new view: new ids, a new fit
    v.r.render();
    const auto scripts = v.take_scripts();
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[0], "(function () { const state = window['_cueTextState_' + '" + wrap +
                              "']; if (state) state.dispose(); })();");
    EXPECT_EQ(scripts[1], cue_text_fit_script(v.wrap_id(), v.body_id(), "smooth"));
}

TEST(CueTextView, FitScriptCarriesItsValues) {
    const std::string script = cue_text_fit_script("w'1\\", "b", "instant");
    EXPECT_EQ(script.rfind("const wrapId = 'w\\'1\\\\';\nconst bodyId = 'b';\nconst behavior = 'instant';\n", 0), 0u)
        << script.substr(0, 120);
    EXPECT_EQ(cue_text_dispose_script("a'b"),
              "(function () { const state = window['_cueTextState_' + 'a\\'b']; if (state) state.dispose(); })();");
}
