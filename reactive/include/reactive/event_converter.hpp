#pragma once
// Turning the payload read from a page event into the data object handlers see. The shell
// registers its converter once at launch (drag, form and mounted payloads need its window
// objects); without one, payloads reach handlers as read.
#include <any>
#include <memory>

#include "reactive/event_data.hpp"
#include "reactive/virtual_dom.hpp"

namespace reactive {

class EventConverter {
public:
    virtual ~EventConverter() = default;
    // Called with the payload of the event's own kind.
    virtual std::any convert(EventKind kind, const std::any& payload) const = 0;
};

// Process-wide; set once on the UI thread before the first window renders.
void set_event_converter(std::shared_ptr<const EventConverter> converter);
std::any convert_event_data(EventKind kind, const std::any& payload);

// Runs a page event's handlers in `dom` (the element and, while it propagates, its ancestors).
// Returns whether a handler prevented the default action.
bool dispatch_page_event(VirtualDom& dom, const PageEvent& event);

}  // namespace reactive
