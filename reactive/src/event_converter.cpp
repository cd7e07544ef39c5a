/*
 * Passes a page event's payload through the installed converter, one slot shared by all threads,
 * and hands the resulting Event to the tree.
 */
#include "reactive/event_converter.hpp"

#include <utility>

namespace reactive {
namespace {

std::shared_ptr<const EventConverter>& converter_slot() {
    static std::shared_ptr<const EventConverter> converter;
    return converter;
}

}  // namespace

void set_event_converter(std::shared_ptr<const EventConverter> converter) { converter_slot() = std::move(converter); }

std::any convert_event_data(EventKind kind, const std::any& payload) {
    const auto& converter = converter_slot();
    // Without a converter, handlers get the payload as it came.
    return converter ? converter->convert(kind, payload) : payload;
}

bool dispatch_page_event(VirtualDom& dom, const PageEvent& event) {
    if (event.element > UINT32_MAX) return false;  // no node has such an id
    Event e(event.name, convert_event_data(event.kind, event.data), event.bubbles);
    dom.handle_event(event.name, e, static_cast<std::uint32_t>(event.element));
    // Handlers may set this, so it is read after handle_event.
    return e.default_prevented();
}

}  // namespace reactive
