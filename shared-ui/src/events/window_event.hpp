#pragma once
// One message of the window input bridge (events/key_events.hpp): a JSON object whose "type"
// text says which fields it carries:
//   "keydown"           "code", "ctrl", "shift", "alt", "meta", "typing" (and "popupField" for an
//                       Escape typed in a popup's text field: key_events.hpp)
//   "keyup"             "code"
//   "mouseup"           "button" (and "pointerId" for a touch or pen pointer)
//   "mousemove"         "pageX", "pageY" (and "pointerId", "pointerType" for touch and pen)
//   "pointercancel"     "pointerId"
//   "cueTextDidScroll"  "pos"
// "code" is the KeyboardEvent code ("Space", "ArrowDown", "KeyN", ...); "ctrl" is the platform's
// command key and "meta" the other one. Fields are read by name: a missing field, or one of
// another JSON type, reads as absent (empty text, false flag, no number).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reactive/mounted_element.hpp"

namespace shared_ui::events {

class WindowEvent {
public:
    WindowEvent() = default;
    // Of a repeated name the first one counts.
    explicit WindowEvent(std::vector<reactive::JsonField> fields);
    // A message as the page sends it; text that is not a JSON object is a message without fields.
    static WindowEvent parse(std::string_view json);

    std::string_view type() const { return text("type"); }
    std::string_view text(std::string_view name) const;
    bool flag(std::string_view name) const;
    // Any JSON number.
    std::optional<double> number(std::string_view name) const;
    // A JSON integer that is not negative (3.0 is not one).
    std::optional<std::uint64_t> whole_number(std::string_view name) const;

    const std::vector<reactive::JsonField>& fields() const { return fields_; }
    friend bool operator==(const WindowEvent&, const WindowEvent&) = default;

private:
    const reactive::JsonScalar* find(std::string_view name) const;
    std::vector<reactive::JsonField> fields_;
};

}  // namespace shared_ui::events
