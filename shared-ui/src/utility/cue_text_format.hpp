#pragma once
// The markup rules of cue texts. A cue's text is stored either as plain text or as a small subset
// of HTML (bold, italic, underline, colours, paragraphs, line breaks, lists); every user of cue
// texts (the cue text view, the viewer and editor windows, the main window) reads them through
// these functions, so what is shown and what is saved are the same.
//
// All functions are pure: UTF-8 in, a new string or a truth value out, no state, any thread.
// Searches work on bytes; lower-casing maps A-Z only; "whitespace" is Unicode White_Space.
// None of them fails: malformed markup comes out as text starting with "&lt;".
#include <string>
#include <string_view>

namespace shared_ui::utility {

// Whether the text is to be treated as markup rather than plain text.
bool looks_like_html(std::string_view text);

// Plain text made safe for markup: '"', '&', '<' and '>' become entities; nothing else changes.
std::string escape_html(std::string_view text);

// Any markup reduced to the allowed subset, in one pass: kept tags with only a safe "color"
// attribute and a filtered "style" attribute, headings and table parts as "div", script and
// style elements removed with their content, every other tag dropped with its content kept.
// Text between tags is copied byte for byte. The end of a tag is looked for within 1024 bytes
// of its "<", so the work per "<" is bounded whatever follows.
std::string normalize_cue_html(std::string_view html);

// Whether one (already trimmed) CSS value may be written out: the theme colour variables, or
// letters, digits, blanks and "#(),.%-" only, with "(" allowed only in rgb()/hsl() forms.
bool is_safe_css_value(std::string_view value);

// Whether the text, displayed, shows no visible character (a list item counts as visible).
bool cue_text_is_empty(std::string_view text);

// The HTML that shows a cue text: the normalised markup, or the escaped plain text with each
// line feed as "<br>".
std::string cue_text_display_html(std::string_view text);

}  // namespace shared_ui::utility
