/*
 * Turns the JSON text of a page event into a PageEvent whose data is the typed record for its
 * kind. read_page_event checks the envelope, looks the kind up from the event name and lets
 * read_kind fill the record through a Fields reader. Readers don't stop at a bad key: the error
 * stays in Fields and is checked once at the end, when a failed record is thrown away.
 * default_event_data runs the same readers over an empty object, so both paths share one set of
 * defaults.
 */
#include "reactive/event_data.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

namespace reactive {
namespace {

using nlohmann::json;

// Reading a kind's record: a missing key keeps the default, a key of the wrong type fails.
class Fields {
public:
    // Keeps a reference to the JSON value, which must outlive the reader.
    explicit Fields(const json& j) : j_(j) {}
    const std::string& error() const { return error_; }
    bool ok() const { return error_.empty(); }

    void get(const char* key, bool& out) { read(key, out, &json::is_boolean); }
    // Accepts integers as well as fractions, so both 3 and 3.5 are fine for a double.
    void get(const char* key, double& out) { read(key, out, &json::is_number); }
    // Takes whole numbers of either sign; 2.0 is a fraction to the parser and fails.
    void get(const char* key, std::int64_t& out) { read(key, out, &json::is_number_integer); }
    // Stricter than the signed overload: 5 passes, -5 fails.
    void get(const char* key, std::uint64_t& out) { read(key, out, &json::is_number_unsigned); }
    void get(const char* key, std::string& out) { read(key, out, &json::is_string); }
    // An absent key leaves out untouched, so a handler can tell "not reported" from false.
    void get(const char* key, std::optional<bool>& out) {
        bool v = false;
        if (has(key)) {
            get(key, v);
            out = v;
        }
    }
    // Expects an array of exactly two numbers, such as [120, 48.5], which becomes the pair (120.0,
    // 48.5). Null counts as absent.
    void get(const char* key, std::optional<std::pair<double, double>>& out) {
        if (!has(key)) return;
        const json& v = j_.at(key);
        if (v.is_null()) return;
        if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) {
            fail(key);
            return;
        }
        out = std::pair{v[0].get<double>(), v[1].get<double>()};
    }
    template <class T, class F>
    void object(const char* key, T& out, F reader) {
        // A missing key keeps the defaults in out, but a value that is there must be an object;
        // null is not accepted.
        if (!has(key)) return;
        const json& v = j_.at(key);
        if (!v.is_object()) {
            fail(key);
            return;
        }
        // The nested record gets its own Fields, so reader sees only the inner keys. An error from
        // it names the inner key alone, without the path that led there.
        Fields inner(v);
        reader(inner, out);
        if (!inner.ok()) error_ = inner.error();
    }
    template <class T, class F>
    void list(const char* key, std::vector<T>& out, F reader) {
        if (!has(key)) return;
        const json& v = j_.at(key);
        if (!v.is_array()) {
            fail(key);
            return;
        }
        // Stops at the first bad element. Those before it are already in out, which does no harm
        // as the error makes read_page_event drop the whole record.
        for (const json& e : v) {
            if (!e.is_object()) {
                // The element has no key of its own, so the error names the list.
                fail(key);
                return;
            }
            Fields inner(e);
            // Starts from defaults for each element, so a key missing in one can't inherit the
            // value of the element before it.
            T item{};
            reader(inner, item);
            if (!inner.ok()) {
                error_ = inner.error();
                return;
            }
            out.push_back(std::move(item));
        }
    }
    bool has(const char* key) const { return j_.contains(key); }
    const json& at(const char* key) const { return j_.at(key); }
    void fail(const char* key) {
        // Doesn't overwrite an error already recorded, so a later bad key can't hide an earlier
        // one here.
        if (error_.empty()) error_ = fmt::format("invalid type for \"{}\"", key);
    }

private:
    // Shared path of the scalar getters; check is the json type test that fits T.
    template <class T>
    void read(const char* key, T& out, bool (json::*check)() const noexcept) {
        auto it = j_.find(key);
        // Null is treated like a missing key, so out keeps the default its record was built with.
        if (it == j_.end() || it->is_null()) return;
        if (!((*it).*check)()) {
            fail(key);
            return;
        }
        // Reached only after check has passed, as get would throw on a value of the wrong type.
        out = it->get<T>();
    }
    const json& j_;
    std::string error_;
};

// Fills the pointing fields shared by mouse, pointer, wheel and drag records. These keys sit at
// the top level of those records, next to the keys of the specific kind.
void read_point(Fields& f, PointData& p) {
    f.get("alt_key", p.alt_key);
    f.get("button", p.button);
    f.get("buttons", p.buttons);
    f.get("client_x", p.client_x);
    f.get("client_y", p.client_y);
    f.get("ctrl_key", p.ctrl_key);
    f.get("meta_key", p.meta_key);
    f.get("offset_x", p.offset_x);
    f.get("offset_y", p.offset_y);
    f.get("page_x", p.page_x);
    f.get("page_y", p.page_y);
    f.get("screen_x", p.screen_x);
    f.get("screen_y", p.screen_y);
    f.get("shift_key", p.shift_key);
}

void read_rect(Fields& f, Rect& r) {
    f.get("x", r.x);
    f.get("y", r.y);
    f.get("width", r.width);
    f.get("height", r.height);
    f.get("top", r.top);
    f.get("right", r.right);
    f.get("bottom", r.bottom);
    f.get("left", r.left);
}

void read_form_value(Fields& f, FormValue& v) {
    f.get("key", v.key);
    // The mere presence of "file" decides which alternative value holds.
    // {"key":"city","text":"Oslo"} gives the string "Oslo"; with a "file" object value becomes a
    // FormFile and any "text" is ignored. With neither key, value is an empty string.
    if (f.has("file")) {
        FormFile file;
        f.object("file", file, [](Fields& g, FormFile& out) {
            g.get("path", out.path);
            g.get("size", out.size);
            g.get("last_modified", out.last_modified);
            g.get("content_type", out.content_type);
        });
        v.value = std::move(file);
    } else {
        std::string text;
        f.get("text", text);
        v.value = std::move(text);
    }
}

void read_touch(Fields& f, TouchPoint& t) {
    f.get("identifier", t.identifier);
    f.get("client_x", t.client_x);
    f.get("client_y", t.client_y);
    f.get("page_x", t.page_x);
    f.get("page_y", t.page_y);
    f.get("screen_x", t.screen_x);
    f.get("screen_y", t.screen_y);
    f.get("radius_x", t.radius_x);
    f.get("radius_y", t.radius_y);
    f.get("rotation_angle", t.rotation_angle);
    f.get("force", t.force);
}

// Builds the record for kind and returns it inside a std::any. any_cast matches the exact type, so
// a wheel record must be asked for as WheelData and not as PointData. Kinds that return a bare {}
// record read no keys, whatever the page sent. Type errors are left in f, so the caller has to
// check f.ok() before using the result.
std::any read_kind(EventKind kind, Fields& f) {
    switch (kind) {
        case EventKind::animation: {
            AnimationData d;
            f.get("animation_name", d.animation_name);
            f.get("elapsed_time", d.elapsed_time);
            f.get("pseudo_element", d.pseudo_element);
            return d;
        }
        case EventKind::cancel:
            return CancelData{};
        case EventKind::clipboard:
            return ClipboardData{};
        case EventKind::composition: {
            CompositionData d;
            f.get("data", d.data);
            return d;
        }
        case EventKind::drag: {
            DragData d;
            read_point(f, d);
            // Point data is read twice from different places: the record's own keys fill d, and a
            // nested "mouse" object fills d.mouse.
            f.object("mouse", d.mouse, [](Fields& g, PointData& p) { read_point(g, p); });
            f.object("data_transfer", d.data_transfer, [](Fields& g, DataTransfer& t) {
                g.list("items", t.items, [](Fields& h, DataTransferItem& i) {
                    h.get("kind", i.kind);
                    // The key ends in an underscore in the JSON, unlike the member it fills;
                    // "type" would be silently ignored.
                    h.get("type_", i.type);
                    h.get("data", i.data);
                });
                g.list("files", t.files, [](Fields& h, DataTransferFile& file) {
                    h.get("name", file.name);
                    h.get("path", file.path);
                    h.get("size", file.size);
                    h.get("last_modified", file.last_modified);
                    h.get("content_type", file.content_type);
                });
                g.get("effect_allowed", t.effect_allowed);
                g.get("drop_effect", t.drop_effect);
            });
            f.list("files", d.files, read_form_value);
            return d;
        }
        case EventKind::focus:
            return FocusData{};
        case EventKind::form: {
            FormData d;
            f.get("value", d.value);
            f.list("values", d.values, read_form_value);
            f.get("valid", d.valid);
            return d;
        }
        case EventKind::image: {
            ImageData d;
            f.get("load_error", d.load_error);
            return d;
        }
        case EventKind::keyboard: {
            KeyboardData d;
            f.get("char_code", d.char_code);
            f.get("is_composing", d.is_composing);
            f.get("key", d.key);
            f.get("alt_key", d.alt_key);
            f.get("ctrl_key", d.ctrl_key);
            f.get("meta_key", d.meta_key);
            f.get("shift_key", d.shift_key);
            f.get("key_code", d.key_code);
            f.get("location", d.location);
            f.get("repeat", d.repeat);
            f.get("which", d.which);
            f.get("code", d.code);
            return d;
        }
        case EventKind::media:
            return MediaData{};
        case EventKind::mounted:
            // Serves default_event_data only, because read_page_event handles this kind before it
            // gets here.
            return MountedData{};
        case EventKind::mouse: {
            MouseData d;
            read_point(f, d);
            return d;
        }
        case EventKind::pointer: {
            PointerData d;
            read_point(f, d);
            f.get("pointer_id", d.pointer_id);
            f.get("width", d.width);
            f.get("height", d.height);
            f.get("pressure", d.pressure);
            f.get("tangential_pressure", d.tangential_pressure);
            f.get("tilt_x", d.tilt_x);
            f.get("tilt_y", d.tilt_y);
            f.get("twist", d.twist);
            f.get("pointer_type", d.pointer_type);
            f.get("is_primary", d.is_primary);
            return d;
        }
        case EventKind::resize: {
            ResizeData d;
            // Sizes arrive as two-number arrays and stay empty if absent, while content_rect keeps
            // its default values.
            f.get("border_box_size", d.border_box_size);
            f.get("content_box_size", d.content_box_size);
            f.object("content_rect", d.content_rect, read_rect);
            return d;
        }
        case EventKind::scroll: {
            ScrollData d;
            f.get("scroll_left", d.scroll_left);
            f.get("scroll_top", d.scroll_top);
            f.get("scroll_width", d.scroll_width);
            f.get("scroll_height", d.scroll_height);
            f.get("client_width", d.client_width);
            f.get("client_height", d.client_height);
            return d;
        }
        case EventKind::selection:
            return SelectionData{};
        case EventKind::toggle:
            return ToggleData{};
        case EventKind::touch: {
            TouchData d;
            f.get("alt_key", d.alt_key);
            f.get("ctrl_key", d.ctrl_key);
            f.get("meta_key", d.meta_key);
            f.get("shift_key", d.shift_key);
            f.list("changed_touches", d.changed_touches, read_touch);
            f.list("target_touches", d.target_touches, read_touch);
            f.list("touches", d.touches, read_touch);
            return d;
        }
        case EventKind::transition: {
            TransitionData d;
            f.get("property_name", d.property_name);
            f.get("elapsed_time", d.elapsed_time);
            f.get("pseudo_element", d.pseudo_element);
            return d;
        }
        case EventKind::visible: {
            VisibleData d;
            f.object("bounding_client_rect", d.bounding_client_rect, read_rect);
            f.get("intersection_ratio", d.intersection_ratio);
            f.object("intersection_rect", d.intersection_rect, read_rect);
            f.get("is_intersecting", d.is_intersecting);
            f.object("root_bounds", d.root_bounds, read_rect);
            f.get("time_ms", d.time_ms);
            return d;
        }
        case EventKind::wheel: {
            WheelData d;
            read_point(f, d);
            f.get("delta_x", d.delta_x);
            f.get("delta_y", d.delta_y);
            f.get("delta_z", d.delta_z);
            f.get("delta_mode", d.delta_mode);
            return d;
        }
    }
    // Only for a kind value outside the cases above; the result holds nothing.
    return {};
}

}  // namespace

// Maps the DOM numbering, in which 1 is the middle button and 2 the right one. Any other number
// gives unknown.
MouseButton PointData::trigger_button() const {
    switch (button) {
        case 0:
            return MouseButton::primary;
        case 1:
            return MouseButton::auxiliary;
        case 2:
            return MouseButton::secondary;
        case 3:
            return MouseButton::fourth;
        case 4:
            return MouseButton::fifth;
        default:
            return MouseButton::unknown;
    }
}

// Gives the record a handler would see if the page had sent no fields at all. An event name
// without a kind gives an empty std::any.
std::any default_event_data(std::string_view event_name) {
    std::optional<EventKind> kind = event_kind_of(event_name);
    if (!kind) return {};
    // Fields refers to this object; with no keys in it, no type check can fail, so f.ok() needn't
    // be tested.
    static const json empty = json::object();
    Fields f(empty);
    return read_kind(*kind, f);
}

// Checks run from the outside in: syntax, the four required keys, their types, the event name and
// last the data. The first failure returns its message and no event.
core::expected<PageEvent, std::string> read_page_event(std::string_view text) {
    // The last argument turns exceptions off, so bad syntax comes back as a discarded value.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) return core::unexpected(std::string("page event is not valid JSON"));
    if (!j.is_object()) return core::unexpected(std::string("page event is not an object"));
    // Must come before the lookups below: operator[] on a non-const json inserts a null for a
    // missing key, which would then be reported as a wrong type.
    for (const char* key : {"name", "element", "bubbles", "data"})
        if (!j.contains(key)) return core::unexpected(fmt::format("missing field `{}`", key));
    const json& name = j["name"];
    const json& element = j["element"];
    const json& bubbles = j["bubbles"];
    if (!name.is_string()) return core::unexpected(std::string("invalid type for \"name\""));
    // Only a non-negative integer is an element id: no sign, no fraction, no exponent.
    if (!element.is_number_unsigned()) return core::unexpected(std::string("invalid type for \"element\""));
    if (!bubbles.is_boolean()) return core::unexpected(std::string("invalid type for \"bubbles\""));
    PageEvent event;
    event.name = name.get<std::string>();
    // Kept at 64 bits, so an id of 4294967296 still passes here and is turned away in
    // dispatch_page_event.
    event.element = element.get<std::uint64_t>();
    event.bubbles = bubbles.get<bool>();
    std::optional<EventKind> kind = event_kind_of(event.name);
    if (!kind) return core::unexpected(fmt::format("Unknown event type: {}", event.name));
    event.kind = *kind;
    const json& data = j["data"];
    // The record for this kind is made from the element id. The "data" key must exist, but its
    // content isn't looked at, so even null will do.
    if (*kind == EventKind::mounted) {
        MountedData m;
        m.id = static_cast<std::uint32_t>(event.element);
        event.data = m;
        return event;
    }
    // Adds the event name and the data, indented by four spaces, to the cause.
    auto failed = [&](const std::string& cause) {
        return core::unexpected(
            fmt::format("Failed to deserialize event data for event {}:  {}\n'{}'", event.name, cause, data.dump(4)));
    };
    if (!data.is_object()) return failed("expected an object");
    Fields f(data);
    event.data = read_kind(*kind, f);
    // read_kind returns a record even after a type error, so this test is what keeps a half-filled
    // one from being returned.
    if (!f.ok()) return failed(f.error());
    return event;
}

}  // namespace reactive
