/*
 * Sorts DOM event names into event kinds and tells which events bubble. One static table serves
 * both directions: a kind is looked up by its position, an event name by a linear search through
 * the rows. The bubbling test consults its own list of names first and turns to the table for what
 * that list leaves open.
 */
#include "reactive/event_kind.hpp"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace reactive {
namespace {

// Copying a row does not copy its names: an initializer_list only refers to its backing array,
// which lives as long as the static table.
struct KindNames {
    EventKind kind;
    std::string_view kind_name;
    std::initializer_list<std::string_view> names;
};

const std::array<KindNames, event_kind_count>& kind_table() {
    // Rows must stand in the order of the enumerators, because event_kind_name() uses the
    // enumerator's value as the index. A new kind needs its row at the matching position.
    static const std::array<KindNames, event_kind_count> table{{
        {EventKind::animation, "animation", {"animationstart", "animationend", "animationiteration"}},
        {EventKind::cancel, "cancel", {"cancel"}},
        {EventKind::clipboard, "clipboard", {"copy", "cut", "paste"}},
        {EventKind::composition, "composition", {"compositionstart", "compositionupdate", "compositionend"}},
        {EventKind::drag,
         "drag",
         {"drag", "dragend", "dragenter", "dragexit", "dragleave", "dragover", "dragstart", "drop"}},
        {EventKind::focus, "focus", {"focus", "focusin", "focusout", "blur"}},
        {EventKind::form, "form", {"input", "change", "submit", "reset", "invalid"}},
        {EventKind::image, "image", {"load", "error"}},
        {EventKind::keyboard, "keyboard", {"keydown", "keyup", "keypress"}},
        {EventKind::media,
         "media",
         {"abort",          "canplay",      "canplaythrough", "durationchange", "emptied", "encrypted", "ended",
          "interruptbegin", "interruptend", "loadeddata",     "loadedmetadata", "loadend", "loadstart", "pause",
          "play",           "playing",      "progress",       "ratechange",     "seeked",  "seeking",   "stalled",
          "suspend",        "timeout",      "timeupdate",     "volumechange",   "waiting"}},
        {EventKind::mounted, "mounted", {"mounted"}},
        {EventKind::mouse,
         "mouse",
         {"click", "contextmenu", "dblclick", "doubleclick", "mousedown", "mouseenter", "mouseleave", "mousemove",
          "mouseout", "mouseover", "mouseup"}},
        {EventKind::pointer,
         "pointer",
         {"pointerdown", "pointermove", "pointerup", "pointercancel", "pointerover", "pointerout", "pointerenter",
          "pointerleave", "gotpointercapture", "lostpointercapture", "pointerlockchange", "pointerlockerror",
          "auxclick"}},
        {EventKind::resize, "resize", {"resize"}},
        {EventKind::scroll, "scroll", {"scroll", "scrollend"}},
        {EventKind::selection, "selection", {"select", "selectstart", "selectionchange"}},
        {EventKind::toggle, "toggle", {"toggle", "beforetoggle"}},
        {EventKind::touch, "touch", {"touchstart", "touchmove", "touchend", "touchcancel"}},
        {EventKind::transition, "transition", {"transitionend"}},
        {EventKind::visible, "visible", {"visible"}},
        {EventKind::wheel, "wheel", {"wheel"}},
    }};
    return table;
}

}  // namespace

std::string_view event_kind_name(EventKind kind) { return kind_table()[static_cast<std::size_t>(kind)].kind_name; }

// The match is exact and case-sensitive: "click" gives mouse, while "Click" and "onclick" give
// nullopt.
std::optional<EventKind> event_kind_of(std::string_view event_name) {
    for (const KindNames& k : kind_table()) {
        if (std::find(k.names.begin(), k.names.end(), event_name) != k.names.end()) return k.kind;
    }
    return std::nullopt;
}

// A name without a known kind counts as bubbling. "click" passes both tests and gives true; "play"
// is stopped by the media test. "load" and "error" have to be listed by name because their kind is
// image, which the media test does not catch.
bool event_bubbles(std::string_view event_name) {
    static constexpr std::array<std::string_view, 16> target_only{
        "mouseenter", "mouseleave", "pointerenter", "pointerleave", "focus",   "blur",   "load",    "error",
        "scroll",     "scrollend",  "mounted",      "resize",       "visible", "toggle", "invalid", "cancel"};
    if (std::find(target_only.begin(), target_only.end(), event_name) != target_only.end()) return false;
    std::optional<EventKind> kind = event_kind_of(event_name);
    return !(kind && *kind == EventKind::media);
}

}  // namespace reactive
