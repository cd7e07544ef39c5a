/*
 * Holds one bridge message as a list of named JSON values and reads single values out of it by
 * name. Parsing hands the fields to the constructor, which sorts them by name; the text, flag and
 * number readers then share one binary search and check the stored type.
 */
#include "events/window_event.hpp"

#include <algorithm>
#include <variant>

namespace shared_ui::events {

WindowEvent::WindowEvent(std::vector<reactive::JsonField> fields) : fields_(std::move(fields)) {
    // The search in find needs this order. A stable sort keeps repeated names in message order, so
    // the first one sent stays in front and is the one found.
    std::stable_sort(fields_.begin(), fields_.end(),
                     [](const reactive::JsonField& a, const reactive::JsonField& b) { return a.name < b.name; });
}

WindowEvent WindowEvent::parse(std::string_view json) {
    auto fields = reactive::read_json_fields(json);
    if (!fields) return WindowEvent{};
    return WindowEvent(std::move(*fields));
}

const reactive::JsonScalar* WindowEvent::find(std::string_view name) const {
    auto it = std::lower_bound(fields_.begin(), fields_.end(), name,
                               [](const reactive::JsonField& field, std::string_view wanted) { return field.name < wanted; });
    // The search stops at the first name not less than the wanted one, which may be a different
    // name or the end.
    if (it == fields_.end() || it->name != name) return nullptr;
    return &it->value;
}

std::string_view WindowEvent::text(std::string_view name) const {
    const auto* value = find(name);
    const auto* text = value ? std::get_if<std::string>(value) : nullptr;
    // The view points into this event's own field, so it must not outlive the event.
    return text ? std::string_view(*text) : std::string_view();
}

bool WindowEvent::flag(std::string_view name) const {
    const auto* value = find(name);
    const auto* flag = value ? std::get_if<bool>(value) : nullptr;
    return flag && *flag;
}

std::optional<double> WindowEvent::number(std::string_view name) const {
    const auto* value = find(name);
    if (!value) return std::nullopt;
    // A double is exact for integers only up to 2^53; larger ones are rounded here, while
    // whole_number returns them unchanged.
    if (const auto* u = std::get_if<std::uint64_t>(value)) return static_cast<double>(*u);
    if (const auto* i = std::get_if<std::int64_t>(value)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(value)) return *d;
    return std::nullopt;
}

std::optional<std::uint64_t> WindowEvent::whole_number(std::string_view name) const {
    const auto* value = find(name);
    if (!value) return std::nullopt;
    if (const auto* u = std::get_if<std::uint64_t>(value)) return *u;
    // The reader gives non-negative integers as unsigned; a signed one is negative.
    return std::nullopt;
}

}  // namespace shared_ui::events
