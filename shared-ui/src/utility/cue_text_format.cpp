/*
 * Decides whether a cue text is plain or markup, and rebuilds markup from a short list of tags and
 * style values. Both the display and the emptiness test first ask looks_like_html, then either
 * treat the text as plain or pass it through normalize_cue_html. That function walks from one "<"
 * to the next: parse_tag reads a tag, tag_rule picks its fate, and filter_style and
 * is_safe_css_value decide which attribute values are written out. The functions share no state;
 * parsed tags hold views into the input, which must stay alive during the pass.
 */
#include "utility/cue_text_format.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include "utility/unicode_space.hpp"

namespace shared_ui::utility {
namespace {

// Counted in bytes from the "<". A tag whose ">" lies beyond it is not read as a tag, and its "<"
// comes out as "&lt;".
constexpr std::size_t tag_window = 1024;

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// The blanks of HTML's tokenizer: TAB, LF, FF, CR and space (not VT).
bool is_markup_blank(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// Callers read a non-zero result as the number of bytes to skip, and zero as no blank at this
// place.
std::size_t white_space_at(std::string_view text) { return unicode_space_at(text); }
std::string_view trim_start(std::string_view text) { return trim_unicode_space_start(text); }
std::string_view trim(std::string_view text) { return trim_unicode_space(text); }

// Neither argument is lowered here: the haystack must already be in lower case, and a needle with
// a capital letter would not match it.
bool contains_ascii_case_insensitive(std::string_view lowered_haystack, std::string_view needle) {
    return lowered_haystack.find(needle) != std::string_view::npos;
}

// Where the kept and mapped tags are written, and which elements go with their content.
enum class TagRule { Keep, Div, RemoveElement, Drop };

// Names are compared exactly, so they must arrive in lower case, as parse_tag delivers them.
// Opening and closing tags go through the same table, so "h1" and "/h1" both turn into "div" and
// stay a pair.
TagRule tag_rule(std::string_view name) {
    static constexpr std::array<std::string_view, 13> kept = {"b",  "i",  "u",   "p",    "br",   "em",    "ul",
                                                              "ol", "li", "div", "span", "font", "strong"};
    static constexpr std::array<std::string_view, 14> as_div = {
        "h1", "h2", "h3", "h4", "h5", "h6", "tr", "td", "th", "pre", "table", "section", "article", "blockquote"};
    for (std::string_view k : kept)
        if (k == name) return TagRule::Keep;
    for (std::string_view d : as_div)
        if (d == name) return TagRule::Div;
    if (name == "style" || name == "script") return TagRule::RemoveElement;
    return TagRule::Drop;
}

bool is_allowed_style_property(std::string_view name) {
    static constexpr std::array<std::string_view, 7> allowed = {
        "color",       "background-color", "caret-color",         "font-style",
        "font-weight", "text-decoration",  "text-decoration-line"};
    for (std::string_view a : allowed)
        if (a == name) return true;
    return false;
}

// The editor's palette colours (dark and light variants) as theme variables, so a text coloured
// in one theme reads well in the other.
std::optional<std::string_view> theme_colour_for(std::string_view value) {
    // The match is on the exact text, blanks included: "rgb(0, 0, 0)" is mapped, while
    // "rgb(0,0,0)" and "#000000" keep their own value.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> table = {{
        {"rgb(134, 31, 46)", "var(--cue-rich-color-red)"},
        {"rgb(209, 36, 47)", "var(--cue-rich-color-red)"},
        {"rgb(255, 107, 107)", "var(--cue-rich-color-red)"},
        {"rgb(18, 77, 130)", "var(--cue-rich-color-blue)"},
        {"rgb(9, 105, 218)", "var(--cue-rich-color-blue)"},
        {"rgb(165, 216, 255)", "var(--cue-rich-color-blue)"},
        {"rgb(122, 106, 0)", "var(--cue-rich-color-yellow)"},
        {"rgb(154, 103, 0)", "var(--cue-rich-color-yellow)"},
        {"rgb(255, 224, 102)", "var(--cue-rich-color-yellow)"},
        {"rgb(33, 122, 50)", "var(--cue-rich-color-green)"},
        {"rgb(26, 127, 55)", "var(--cue-rich-color-green)"},
        {"rgb(105, 219, 124)", "var(--cue-rich-color-green)"},
        {"rgb(0, 0, 0)", "var(--text-color-light)"},
        {"rgb(224, 224, 224)", "var(--text-color-light)"},
    }};
    for (const auto& [from, to] : table)
        if (from == value) return to;
    return std::nullopt;
}

// The filtered style attribute text, or none when no declaration survives.
std::optional<std::string> filter_style(std::string_view style) {
    std::string rebuilt;
    bool any = false;
    bool changed = false;
    std::size_t start = 0;
    // The "<=" lets an empty last piece through and still ends the loop: for the 10 bytes of
    // "color: red" no semicolon is found, semi becomes 10 and start 11, which is past the end.
    while (start <= style.size()) {
        std::size_t semi = style.find(';', start);
        if (semi == std::string_view::npos) semi = style.size();
        std::string_view piece = trim(style.substr(start, semi - start));
        start = semi + 1;
        // An empty piece does not count as a change, so "color: red;;" can still be returned as it
        // was written.
        if (piece.empty()) continue;
        // The first colon splits name from value. A second one stays in the value, and
        // is_safe_css_value refuses it.
        std::size_t colon = piece.find(':');
        if (colon == std::string_view::npos) {
            changed = true;
            continue;
        }
        std::string_view raw_name = trim(piece.substr(0, colon));
        if (raw_name.empty()) {
            changed = true;
            continue;
        }
        std::string name = ascii_lowered(raw_name);
        std::string_view value = trim(piece.substr(colon + 1));
        // Only the text colour is mapped to the theme; a background colour with the same value
        // stays as it is. The mapping comes before the value check, which accepts the theme
        // variables by their full text.
        if (name == "color") {
            if (auto theme = theme_colour_for(value)) {
                value = *theme;
                changed = true;
            }
        }
        // One refused declaration is left out and the others stay: "color: red; width: 5px" gives
        // "color: red;".
        if (!is_allowed_style_property(name) || !is_safe_css_value(value)) {
            changed = true;
            continue;
        }
        if (any) rebuilt += ' ';
        rebuilt += name;
        rebuilt += ": ";
        rebuilt += value;
        rebuilt += ';';
        any = true;
    }
    if (!any) return std::nullopt;
    // An untouched style keeps its author's spacing and case, unless it spans lines.
    if (!changed && style.find_first_of("\t\n\f\r") == std::string_view::npos) return std::string(style);
    // Neither form of the result can hold a double quote, since each declaration in it passed the
    // name and value checks. The caller relies on this when it puts the text between double
    // quotes.
    return rebuilt;
}

// Position of the first "</name" at or after `from`, the name compared without case.
std::size_t find_closing_tag(std::string_view text, std::size_t from, std::string_view lowered_name) {
    for (std::size_t at = text.find("</", from); at != std::string_view::npos; at = text.find("</", at + 1)) {
        std::string_view after = text.substr(at + 2);
        // Any later "</" has even less text after it, so the search can end here.
        if (after.size() < lowered_name.size()) return std::string_view::npos;
        bool same = true;
        for (std::size_t k = 0; k < lowered_name.size() && same; ++k) same = ascii_lower(after[k]) == lowered_name[k];
        if (same) return at;
    }
    return std::string_view::npos;
}

// The name is a lowered copy, but color and style are views into the parsed text. An attribute
// without a value is present but empty, which differs from a missing one.
struct ParsedTag {
    bool closing = false;
    std::string name;
    std::optional<std::string_view> color;
    std::optional<std::string_view> style;
    std::size_t length = 0;  // bytes from "<" to the ">" included
};

// Reads the tag at the start of `window`; none when it is not a well-formed tag inside it.
std::optional<ParsedTag> parse_tag(std::string_view window) {
    ParsedTag tag;
    // The caller passes a window that begins with "<", so reading starts at the byte after it.
    std::size_t i = 1;
    if (i < window.size() && window[i] == '/') {
        tag.closing = true;
        ++i;
    }
    // A letter must follow directly, so "<3" and "< b" are not tags and the caller writes them as
    // text.
    if (i >= window.size() || !is_ascii_letter(window[i])) return std::nullopt;
    // The name runs to a blank, "/" or ">", so it may hold other characters: "<o:p>" is read as
    // "o:p", which tag_rule then drops.
    const std::size_t name_start = i;
    while (i < window.size() && !is_markup_blank(window[i]) && window[i] != '/' && window[i] != '>') ++i;
    tag.name = ascii_lowered(window.substr(name_start, i - name_start));
    const std::size_t w = window.size();
    while (i < w) {
        const char c = window[i];
        // A slash between attributes counts as a blank, so "<br/>" is read as "br" and later
        // written as "<br>".
        if (is_markup_blank(c) || c == '/') {
            ++i;
            continue;
        }
        if (c == '>') {
            tag.length = i + 1;
            return tag;
        }
        // The first byte is taken whatever it is. Without that step a stray "=" would match none
        // of the cases and the loop would not advance.
        const std::size_t attr_start = i++;
        while (i < w && !is_markup_blank(window[i]) && window[i] != '/' && window[i] != '=' && window[i] != '>') ++i;
        const std::string attr_name = ascii_lowered(window.substr(attr_start, i - attr_start));
        while (i < w && is_markup_blank(window[i])) ++i;
        std::string_view value;
        // Blanks before the "=" have been skipped. If something else follows, the attribute has an
        // empty value and the next round reads what follows as a new attribute.
        if (i < w && window[i] == '=') {
            ++i;
            while (i < w && is_markup_blank(window[i])) ++i;
            if (i < w && (window[i] == '"' || window[i] == '\'')) {
                const std::size_t close = window.find(window[i], i + 1);
                // Inside quotes a ">" belongs to the value. If the quote does not close within the
                // window, the whole tag is refused.
                if (close == std::string_view::npos) return std::nullopt;
                value = window.substr(i + 1, close - i - 1);
                i = close + 1;
            } else {
                // An unquoted value takes in a slash: "<font color=red/>" yields "red/", which the
                // value check later refuses.
                const std::size_t value_start = i;
                while (i < w && !is_markup_blank(window[i]) && window[i] != '>') ++i;
                value = window.substr(value_start, i - value_start);
            }
        }
        // Of a repeated attribute the first one counts, even if its value is empty or refused
        // later.
        if (attr_name == "color" && !tag.color) tag.color = value;
        if (attr_name == "style" && !tag.style) tag.style = value;
    }
    return std::nullopt;
}

}  // namespace

bool looks_like_html(std::string_view text) {
    std::string_view rest = trim_start(text);
    // A leading "<" is enough only with a ">" somewhere after it, so a text such as "<b or not"
    // stays plain.
    if (rest.size() >= 2 && rest[0] == '<' && (is_ascii_letter(rest[1]) || rest[1] == '/' || rest[1] == '!') &&
        rest.find('>') != std::string_view::npos)
        return true;
    for (std::size_t at = text.find("</"); at != std::string_view::npos; at = text.find("</", at + 1)) {
        if (at + 2 < text.size() && is_ascii_letter(text[at + 2])) return true;
    }
    const std::string lowered = ascii_lowered(text);
    // The short names include their ">" so that "a <ball" stays plain text; the open-ended ones
    // also match tags with attributes or a slash, such as "<br/>".
    for (std::string_view marker :
         {"<span", "<div", "<br", "<font", "<b>", "<i>", "<u>", "<strong", "<em>", "<p>", "<p "}) {
        if (contains_ascii_case_insensitive(lowered, marker)) return true;
    }
    return false;
}

std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input means an inserted "&" is not escaped again: "<" gives "&lt;", not
    // "&amp;lt;". The bytes of multi-byte UTF-8 characters match none of the four cases and are
    // copied.
    for (char c : text) {
        switch (c) {
            case '"':
                out += "&quot;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string normalize_cue_html(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    std::size_t pos = 0;
    // When the text ends with a tag, pos equals the size; the search then finds nothing, an empty
    // rest is appended and the loop ends.
    while (pos <= html.size()) {
        const std::size_t lt = html.find('<', pos);
        if (lt == std::string_view::npos) {
            out.append(html.substr(pos));
            break;
        }
        out.append(html.substr(pos, lt - pos));
        const std::string_view rest = html.substr(lt);

        if (rest.size() >= 4 && rest.starts_with("<!--")) {
            // Searched from the "<!--" itself, so "<!-->" is a whole comment.
            const std::size_t end = html.find("-->", lt);
            // A comment that does not end hides the rest of the text, and what was written so far
            // is the result. An unended "<!" or "<?" and a script or style element without a
            // closing tag do the same.
            if (end == std::string_view::npos) break;
            pos = end + 3;
            continue;
        }
        if (rest.starts_with("<!") || rest.starts_with("<?")) {
            const std::size_t gt = rest.find('>');
            if (gt == std::string_view::npos) break;
            pos = lt + gt + 1;
            continue;
        }

        std::size_t window_size = rest.size();
        if (window_size > tag_window) {
            // A four-byte character at bytes 1021 to 1024 would be cut by the limit, so the window
            // steps back from 1024 to 1021. Since rest is longer than the limit here, reading
            // rest[window_size] stays inside it.
            window_size = tag_window;
            // End the window on a character boundary (a UTF-8 character is at most 4 bytes).
            while (window_size > tag_window - 3 && (static_cast<unsigned char>(rest[window_size]) & 0xC0) == 0x80)
                --window_size;
        }
        const std::string_view window = rest.substr(0, window_size);
        std::optional<ParsedTag> tag;
        // parse_tag succeeds only at a ">", so a window without one needs no parsing.
        if (rest.size() > 1 && window.find('>') != std::string_view::npos) tag = parse_tag(window);
        if (!tag) {
            // Only the "<" is replaced, and the scan goes on right after it, so later tags are
            // still found: "a < b <i>c</i>" gives "a &lt; b <i>c</i>".
            out += "&lt;";
            pos = lt + 1;
            continue;
        }
        const std::size_t after = lt + tag->length;

        const TagRule rule = tag_rule(tag->name);
        if (rule == TagRule::RemoveElement && !tag->closing) {
            // The content is skipped without being parsed, so a "<" inside a script is not taken
            // for a tag.
            const std::size_t close = find_closing_tag(html, after, tag->name);
            if (close == std::string_view::npos) break;
            pos = close;  // the closing tag is dropped in its turn: it is not in the table
            continue;
        }
        // This also drops a closing script or style tag, whether its element was just skipped or
        // it stands alone.
        if (rule == TagRule::Drop || rule == TagRule::RemoveElement) {
            pos = after;
            continue;
        }
        // The tag is written anew from its parsed parts rather than copied, so its other
        // attributes, letter case and spacing disappear: "<B id=x>" becomes "<b>".
        out += '<';
        if (tag->closing) out += '/';
        out += rule == TagRule::Div ? std::string_view("div") : std::string_view(tag->name);
        if (!tag->closing) {
            if (tag->color) {
                const std::string_view colour = trim(*tag->color);
                // The check rules out quotes and angle brackets, so the value cannot end the
                // attribute early. A refused value drops the attribute but keeps the tag. Unlike a
                // style's colour, this one is not mapped to the theme.
                if (is_safe_css_value(colour)) {
                    out += " color=\"";
                    out += colour;
                    out += '"';
                }
            }
            if (tag->style) {
                if (std::optional<std::string> style = filter_style(*tag->style)) {
                    out += " style=\"";
                    out += *style;
                    out += '"';
                }
            }
        }
        out += '>';
        pos = after;
    }
    return out;
}

bool is_safe_css_value(std::string_view value) {
    if (value.empty()) return false;
    for (std::string_view theme : {"var(--text-color-light)", "var(--cue-rich-color-red)", "var(--cue-rich-color-blue)",
                                   "var(--cue-rich-color-green)", "var(--cue-rich-color-yellow)"}) {
        // The theme variables need this exact match, because the bracket rule below would refuse
        // their "var(".
        if (value == theme) return true;
    }
    // Quotes, ";", ":", "/", "!" and non-ASCII bytes all fail here, so "red !important" is refused
    // as a whole.
    for (char c : value) {
        const bool ok = is_ascii_letter(c) || is_ascii_digit(c) || c == ' ' || c == '#' || c == '(' || c == ')' ||
                        c == ',' || c == '.' || c == '%' || c == '-';
        if (!ok) return false;
    }
    if (value.find('(') == std::string_view::npos) return true;
    if (value.size() < 3) return false;
    // Three letters also cover the forms with alpha: "rgba(0, 0, 0, 0.5)" passes, while "url(x)"
    // is refused.
    const std::string head = ascii_lowered(value.substr(0, 3));
    return head == "rgb" || head == "hsl";
}

bool cue_text_is_empty(std::string_view text) {
    if (!looks_like_html(text)) return trim(text).empty();
    // Normalising first takes out comments, scripts and styles, so their content does not count as
    // visible. It also turns each stray "<" into "&lt;", so a "<" that remains begins a tag.
    const std::string normalized = normalize_cue_html(text);
    // An item shows its bullet or number even without text. No other kept tag begins with "li", so
    // the short search is enough.
    if (normalized.find("<li") != std::string::npos) return false;
    std::string shown;
    shown.reserve(normalized.size());
    for (std::size_t i = 0; i < normalized.size();) {
        // Only this entity becomes a blank; the others count as visible through their "&". Thus
        // "<p>&nbsp;</p>" is empty and "<p>&lt;</p>" is not.
        if (std::string_view(normalized).substr(i).starts_with("&nbsp;")) {
            shown += ' ';
            i += 6;
        } else {
            shown += normalized[i++];
        }
    }
    bool in_tag = false;
    const std::string_view view = shown;
    for (std::size_t i = 0; i < view.size();) {
        const char c = view[i];
        if (c == '<') {
            in_tag = true;
            ++i;
        } else if (c == '>') {
            in_tag = false;
            ++i;
        } else if (in_tag) {
            i += character_at(view.substr(i));
        } else if (std::size_t n = white_space_at(view.substr(i))) {
            i += n;
        } else {
            // The first character outside a tag that is not white space settles the answer.
            return false;
        }
    }
    return true;
}

std::string cue_text_display_html(std::string_view text) {
    if (looks_like_html(text)) return normalize_cue_html(text);
    // Escaping has to come before the line breaks are inserted, or the "<" of each "<br>" would be
    // escaped too. "a<b", a line feed and "c" give "a&lt;b<br>c".
    const std::string escaped = escape_html(text);
    std::string out;
    out.reserve(escaped.size());
    for (char c : escaped) {
        if (c == '\n')
            out += "<br>";
        else
            out += c;
    }
    return out;
}

}  // namespace shared_ui::utility
