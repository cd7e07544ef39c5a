// The style head of every desk window and the embedded sheets, font and icons it names: the exact
// head text, every link resolving to a non-empty sheet of the table in the fixed order and then
// each icon's mask rule, the design tokens and theme colours the controls' rules rely on. (The
// icons themselves are checked with the asset table.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app_styles/app_styles.hpp"
#include "assets/assets.hpp"

namespace {

// Looks up by source path, such as "icons/pin.svg". The loop has to bind by reference, since the
// address of the list's own element is returned; a copy would die with the loop.
const shared_ui::Asset* find_source(std::string_view source) {
    for (const auto& asset : shared_ui::embedded_asset_list())
        if (asset.source == source) return &asset;
    return nullptr;
}

// The same search by public name, the part after "/assets/" that includes the hash.
const shared_ui::Asset* find_served(std::string_view served_name) {
    for (const auto& asset : shared_ui::embedded_asset_list())
        if (asset.served_name == served_name) return &asset;
    return nullptr;
}

// An unknown source gives an empty string, the same as an empty asset, so a missing sheet shows up
// as a failed content check in the tests.
std::string text_of(std::string_view source) {
    const auto* asset = find_source(source);
    return asset ? std::string(asset->bytes) : std::string();
}

std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\n");
    // Blank text has to leave here: calling substr with npos as its start would throw.
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\n") - first + 1));
}

// The custom properties declared in the first rule of `css` whose selector is exactly `selector`.
std::map<std::string, std::string> block_properties(const std::string& css, const std::string& selector) {
    std::map<std::string, std::string> out;
    for (auto at = css.find(selector); at != std::string::npos; at = css.find(selector, at + 1)) {
        // The selector must begin the text, a line, or follow a closing brace. For ".light", this
        // passes over a hit inside "body .light".
        if (at != 0 && css[at - 1] != '\n' && css[at - 1] != '}') continue;
        // Only white space may stand between the selector and its brace, so ".ui-small .x {" does
        // not count as ".ui-small".
        const auto open = css.find_first_not_of(" \t\n", at + selector.size());
        if (open == std::string::npos || css[open] != '{') continue;
        // The body ends at the first closing brace, so the rule is read as a flat list of
        // declarations.
        const auto close = css.find('}', open);
        std::string_view body(css.data() + open + 1, close - open - 1);
        while (!body.empty()) {
            // The last declaration may lack its semicolon; find() then returns npos and the
            // minimum takes the rest of the body.
            const auto end = std::min(body.find(';'), body.size());
            const std::string_view declaration = body.substr(0, end);
            // Steps over the semicolon too, but never past the end, which remove_prefix does not
            // allow.
            body.remove_prefix(std::min(end + 1, body.size()));
            const auto colon = declaration.find(':');
            // Drops the white space left after the final semicolon.
            if (colon == std::string_view::npos) continue;
            const std::string name = trim(declaration.substr(0, colon));
            // Ordinary properties are ignored. The split is at the first colon, so a value may
            // contain more of them, and a name declared twice keeps its last value, as in CSS.
            if (name.starts_with("--")) out[name] = trim(declaration.substr(colon + 1));
        }
        return out;
    }
    return out;
}

// `text` with each served-name hash ("-vqh" and 16 lower-case hex digits before a ".") written "-#".
std::string mask_hashes(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view rest = text.substr(i);
        // "-vqh" fills positions 0 to 3, the digits 4 to 19 and the dot 20. The size test comes
        // first so that rest[20] exists.
        if (rest.size() > 21 && rest.starts_with("-vqh") && rest[20] == '.' &&
            std::all_of(rest.begin() + 4, rest.begin() + 20,
                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'); })) {
            out += "-#";
            // With the loop's own increment this skips 20 characters and leaves the dot to be
            // copied: "main-vqh0123456789abcdef.css" becomes "main-#.css".
            i += 19;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Spelled out here instead of taken from shared_ui::style_sheets, so that an added, dropped or
// moved sheet fails the tests. Order matters to the page: between rules of equal specificity the
// later sheet wins.
constexpr std::string_view sheet_order[] = {
    "main",     "light",        "dark",         "button",        "tooltip",       "cuetext",        "grid",  "stepper",
    "dropdown", "slider",       "meter",        "cuelist",       "focus_overlay", "edit_cue_text",  "alert", "waveform",
    "tabs",     "popup_button", "context_menu", "notifications", "eq_editor",     "window_overlay", "edit_cue",
};

// The icons of the table, by source path ("icons/x.svg").
std::vector<std::string> icon_sources() {
    // Keeps the order of the asset table, which is also the order the head tests expect for the
    // mask rules.
    std::vector<std::string> out;
    for (const auto& asset : shared_ui::embedded_asset_list())
        if (asset.source.starts_with("icons/") && asset.source.ends_with(".svg")) out.emplace_back(asset.source);
    return out;
}

TEST(AppHead, IsTheFontRuleThenOneLinkPerSheetInOrderThenTheIconMasks) {
    std::string expected =
        "<style>@font-face { font-family: 'Inter'; src: "
        "url('/assets/InterVariable-#.woff2') "
        "format('woff2'); font-weight: 100 900; font-style: "
        "normal; font-display: block; }</style>";
    for (std::string_view sheet : sheet_order)
        expected += "<link rel=\"stylesheet\" href=\"/assets/" + std::string(sheet) + "-#.css\">";
    expected += "<style>";
    for (const std::string& icon : icon_sources()) {
        // Cuts the 6 characters of "icons/" and the 4 of ".svg": "icons/pin.svg" has 13, so 3
        // remain, "pin".
        const std::string path = "/assets/" + icon.substr(6, icon.size() - 10) + "-#.svg";
        expected += "img.icon-mask[src=\"" + path + "\"]{mask-image:url(\"" + path + "\")}";
    }
    expected += "</style>";
    // With no icons in the table, the expected and actual mask rules could both be empty and still
    // match.
    ASSERT_GT(icon_sources().size(), 5u);
    // Hashes are masked on the actual side only, as the expected text is already written with
    // "-#". The comparison thus holds whatever the hashes are.
    EXPECT_EQ(mask_hashes(shared_ui::app_head_html()), expected);
}

TEST(AppHead, EveryPathItNamesIsServedFromTheTable) {
    const std::string head = shared_ui::app_head_html();
    std::vector<std::string> sources;
    for (auto at = head.find("/assets/"); at != std::string::npos; at = head.find("/assets/", at + 1)) {
        const auto start = at + std::string_view("/assets/").size();
        // A name runs to the next quote of either kind, because the font URL uses single quotes
        // and the links and mask rules use double ones.
        const std::string name = head.substr(start, head.find_first_of("'\"", start) - start);
        const auto* asset = find_served(name);
        // Must be an ASSERT: the next lines dereference the pointer.
        ASSERT_NE(asset, nullptr) << name;
        EXPECT_FALSE(asset->bytes.empty()) << asset->source;
        sources.emplace_back(asset->source);
    }
    std::vector<std::string> expected{"fonts/InterVariable.woff2"};
    for (std::string_view sheet : sheet_order) expected.push_back(std::string(sheet) + ".css");
    // Each icon is expected twice in a row, since its mask rule names the path once in the
    // selector and once in the mask-image URL.
    for (const std::string& icon : icon_sources()) expected.insert(expected.end(), 2, icon);
    EXPECT_EQ(sources, expected);
    // "wOF2" is the signature that opens a WOFF2 file, so this shows the embedded bytes are a font
    // of the format the head declares.
    EXPECT_TRUE(text_of("fonts/InterVariable.woff2").starts_with("wOF2"));
}

TEST(StyleSheets, TheControlsSheetsHoldRules) {
    for (std::string_view sheet : {"main", "light", "dark", "button", "tooltip", "cuetext", "stepper", "dropdown",
                                   "slider", "focus_overlay", "tabs", "popup_button", "context_menu", "cuelist"}) {
        const std::string css = text_of(std::string(sheet) + ".css");
        // Also catches a sheet missing from the table: its text is empty, and the brace counts
        // below would agree at zero.
        EXPECT_NE(css.find('{'), std::string::npos) << sheet;
        // Unequal counts point to a sheet that was cut off or has an unclosed rule.
        EXPECT_EQ(std::count(css.begin(), css.end(), '{'), std::count(css.begin(), css.end(), '}')) << sheet;
    }
}

// The name of a custom property, keyframes or keyword starting at `at`.
std::string name_at(std::string_view css, std::size_t at) {
    std::size_t end = at;
    // The cast matters because isalnum is undefined for negative char values, which bytes of
    // non-ASCII text can be. If `at` is not on a name character the result is empty.
    while (end < css.size() && (std::isalnum(static_cast<unsigned char>(css[end])) || css[end] == '-' || css[end] == '_'))
        ++end;
    return std::string(css.substr(at, end - at));
}

// The first character after `at` that is not white space ('\0' at the end).
char next_visible(std::string_view css, std::size_t at) {
    // The character at `at` itself counts, so callers pass the position just past a name: for "--x
    // : 1px" that gives ':'.
    const auto found = css.find_first_not_of(" \t\n", at);
    return found == std::string_view::npos ? '\0' : css[found];
}

// A misspelt custom property or animation name is no parse error: the page quietly drops the
// declaration (or runs no animation). Every property a sheet reads without a fallback must be
// declared by some sheet (the components' style attributes only set ones read with a fallback),
// and every animation must name keyframes of some sheet.
TEST(StyleSheets, EveryVariableAndAnimationTheyNameExists) {
    std::string css;
    for (std::string_view sheet : shared_ui::style_sheets) {
        const std::string text = text_of(sheet);
        for (std::size_t at = 0; at < text.size(); ++at) {
            // Comments are left out so that a name mentioned in one counts neither as declared nor
            // as read. The skip lands on the closing slash and the loop's increment moves past it;
            // an unclosed comment runs to the end of the sheet.
            if (text.compare(at, 2, "/*") == 0)
                at = std::min(text.find("*/", at + 2), text.size()) + 1;
            else
                css += text[at];
        }
        // Keeps the last word of one sheet from joining the first word of the next.
        css += '\n';
    }

    std::set<std::string> declared, keyframes;
    std::vector<std::string> reads;
    for (auto at = css.find("--"); at != std::string::npos; at = css.find("--", at + 2)) {
        const std::string name = name_at(css, at);
        // What follows the name decides its use: "var(--a)" is a read that needs a declaration,
        // "var(--a, 1px)" has a fallback and is not collected, and "--a: 1px" is a declaration.
        const char after = next_visible(css, at + name.size());
        // The position test comes first because at - 4 would wrap around near the start of the
        // text, and compare() would throw.
        if (at >= 4 && css.compare(at - 4, 4, "var(") == 0) {
            if (after == ')') reads.push_back(name);
        } else if (after == ':') {
            declared.insert(name);
        }
    }
    // The name starts at the first non-space character after the 10 characters of "@keyframes".
    for (auto at = css.find("@keyframes"); at != std::string::npos; at = css.find("@keyframes", at + 1))
        keyframes.insert(name_at(css, css.find_first_not_of(" ", at + 10)));
    // Checked only after all sheets are scanned, since a property may be read before the sheet
    // that declares it.
    for (const std::string& name : reads) EXPECT_TRUE(declared.contains(name)) << name << " is read but never declared";
    // A floor on the number found, so that a scan that stops matching cannot pass with nothing to
    // check.
    EXPECT_GT(reads.size(), 100u);

    int animations = 0;
    for (auto at = css.find("animation"); at != std::string::npos; at = css.find("animation", at + 1)) {
        // 9 is the length of "animation". Both the shorthand and "animation-name" are accepted; in
        // "animation-delay" and the like a hyphen stands where the colon is expected, so they are
        // passed over.
        std::size_t colon = at + 9;
        if (css.compare(colon, 5, "-name") == 0) colon += 5;
        colon = css.find_first_not_of(" ", colon);
        if (colon == std::string::npos || css[colon] != ':') continue;
        // The value ends at a semicolon or, for the last declaration of a rule, at the closing
        // brace.
        const std::string value = css.substr(colon + 1, css.find_first_of(";}", colon) - colon - 1);
        bool named = false;
        // Tries each word, because the shorthand may hold the name among times and keywords: in
        // "pulse 1s linear" one match is enough. The loop's increment steps over the separator
        // after a word, and at a separator the candidate is empty.
        for (std::size_t word = 0; word < value.size(); ++word) {
            const std::string candidate = name_at(value, word);
            named = named || keyframes.contains(candidate);
            word += candidate.size();
        }
        // A value made only of keywords, such as "none", fails too unless keyframes carry that
        // name.
        EXPECT_TRUE(named) << "animation:" << value << " names no keyframes";
        ++animations;
    }
    EXPECT_GE(animations, 3);
}

TEST(StyleSheets, MainHoldsTheTokensAndTheInterfaceSizes) {
    const std::string css = text_of("main.css");
    // Compared as a whole map, so a token added to :root fails the test just as a missing or
    // changed one does.
    const std::map<std::string, std::string> root{
        {"--drop-shadow-blur", "4px"},
        {"--border-radius", "3px"},
        {"--element-height", "40px"},
        {"--padding", "10px"},
        {"--spacing", "10px"},
        {"--drop-shadow-offset", "2px"},
        {"--icon-padding", "16px"},
        {"--border-width", "1px"},
        {"--separator-spacing", "1px"},
        {"--selected-border-width", "4px"},
        {"--placeholder-font-size", "16px"},
        {"--cue-text-max-font-size", "72px"},
        {"--font-size", "18px"},
        {"--font-offset", "translateY(-2%)"},
        {"--scroll-bar-width", "14px"},
        {"--cue-number-width", "50px"},
        {"--cue-timestamp-width", "101px"},
        {"--font-family", "\"Inter\", system-ui, -apple-system, \"Segoe UI\", sans-serif"},
    };
    EXPECT_EQ(block_properties(css, ":root"), root);

    // element height, font size, padding, spacing, placeholder font size, icon padding, cue number
    // width, cue timestamp width
    const auto sized = [](std::vector<std::string> v) {
        return std::map<std::string, std::string>{
            {"--element-height", v[0]},
            {"--font-size", v[1]},
            {"--padding", v[2]},
            {"--spacing", v[3]},
            {"--placeholder-font-size", v[4]},
            {"--icon-padding", v[5]},
            {"--cue-number-width", v[6]},
            {"--cue-timestamp-width", v[7]},
        };
    };
    // A size class may redeclare only these eight tokens. Others, such as --border-width, must be
    // absent here and so keep their :root value.
    EXPECT_EQ(block_properties(css, ".ui-tiny"), sized({"26px", "13px", "5px", "5px", "11px", "10px", "36px", "73px"}));
    EXPECT_EQ(block_properties(css, ".ui-small"),
              sized({"32px", "15px", "7px", "7px", "13px", "12px", "42px", "84px"}));
}

TEST(StyleSheets, EachThemeSetsEveryColour) {
    // One row holds both themes, so a colour cannot be listed for one and forgotten for the other.
    struct Row {
        const char* name;
        const char* light;
        const char* dark;
    };
    // Values are compared as text, not as colours: "#fff" and "#ffffff" would differ, and so would
    // other spacing inside a value, as only its ends are trimmed.
    const Row rows[] = {
        {"--background-color-dark", "#fafafa", "#161616"},
        {"--background-color-light", "#fff", "#1e1e1e"},
        {"--text-color-light", "#000", "#cfcfcf"},
        {"--drop-shadow-color", "#cacaca", "#050505"},
        {"--hover-color", "#e2e2e2", "#2c2c2c"},
        {"--pressed-color", "#c4c4c4", "#444"},
        {"--placeholder-color", "#6e6e6e", "#949494"},
        {"--border-color", "#cecece", "#3a3a3a"},
        {"--separator-color", "#bdbdbd", "#383838"},
        {"--waveform-color", "#999", "#5c5c5c"},
        {"--selected-color", "#e06c00", "#e08a00"},
        {"--on-selected-text-color", "#000", "#1e1e1e"},
        {"--selected-tint-color", "rgba(255,140,0,.15)", "rgba(224,138,0,.2)"},
        {"--playing-color", "#2e9e46", "#2f6b3c"},
        {"--finished-color", "#e4e7ea", "#111418"},
        {"--finished-text-color", "#595959", "#8a8a8a"},
        {"--focus-overlay-color", "#850000", "#850000"},
        {"--slider-fill-color", "#e2e2e2", "#3a3a3a"},
        {"--slider-fill-hover-color", "#c4c4c4", "#4a4a4a"},
        {"--cue-flash-color", "rgba(200,60,0,.5)", "rgba(255,80,0,.45)"},
        {"--playing-background-color", "rgba(46,158,70,.26)", "rgba(47,107,60,.36)"},
        {"--playing-wave-color", "#2e9e46", "#4f9a5e"},
        {"--pill-color", "#fff", "#2c2c2c"},
        {"--popup-color", "#fff", "#262626"},
        {"--popup-hover-color", "#e2e2e2", "#3c3c3c"},
        {"--popup-shadow", "0 4px 16px rgba(0,0,0,.18)", "0 6px 20px rgba(0,0,0,.6)"},
        {"--svg-filter",
         "brightness(0) saturate(100%) invert(0%) sepia(100%) saturate(7431%) "
         "hue-rotate(248deg) brightness(84%) contrast(87%)",
         "brightness(0) invert(81%)"},
        {"--svg-filter-finished", "brightness(0) invert(35%)", "brightness(0) invert(43%)"},
        {"--icon-color", "#101010", "#cecece"},
        {"--icon-color-finished", "#595959", "#6d6d6d"},
        {"--disabled-opacity", ".4", ".4"},
        {"--waveform-trim", "rgba(250,250,250,.75)", "rgba(22,22,22,.75)"},
        {"--waveform-marker", "rgba(0,0,0,.5)", "rgba(255,255,255,.6)"},
        {"--cue-rich-color-red", "#d1242f", "#ff6b6b"},
        {"--cue-rich-color-blue", "#0969da", "#a5d8ff"},
        {"--cue-rich-color-yellow", "#9a6700", "#ffe066"},
        {"--cue-rich-color-green", "#1a7f37", "#69db7c"},
        {"--meter-ok", "#2e9e46", "#3d8a4f"},
        {"--meter-warn", "#e0a400", "#b8902a"},
        {"--meter-clip", "#d1242f", "#c4443f"},
        {"--group-purple", "#6741d9", "#b197fc"},
        {"--group-teal", "#0b7285", "#63e6be"},
        {"--group-pink", "#a61e4d", "#faa2c1"},
        {"--group-gray", "#495057", "#adb5bd"},
    };
    std::map<std::string, std::string> light, dark;
    // Names must be unique in the table, as a repeated one would silently replace the earlier row.
    for (const Row& row : rows) {
        light[row.name] = row.light;
        dark[row.name] = row.dark;
    }
    // Equality of the full maps also rejects a custom property that a theme declares but the table
    // does not list.
    EXPECT_EQ(block_properties(text_of("light.css"), ".light"), light);
    EXPECT_EQ(block_properties(text_of("dark.css"), ".dark"), dark);
}

}  // namespace
