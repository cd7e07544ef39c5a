#pragma once
// The data records of the page event kinds, as the page's serializer sends them and handlers
// read them. Kinds without data keys have an empty record of their own.
#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/expected.hpp"
#include "reactive/event_kind.hpp"
#include "reactive/mounted_element.hpp"

namespace reactive {

enum class MouseButton { primary, auxiliary, secondary, fourth, fifth, unknown };

struct Modifiers {
    bool alt = false;
    bool ctrl = false;
    bool meta = false;
    bool shift = false;
    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

struct Rect {
    double x = 0, y = 0, width = 0, height = 0, top = 0, right = 0, bottom = 0, left = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The point keys shared by mouse, pointer, wheel and drag data.
struct PointData {
    bool alt_key = false;
    std::int64_t button = 0;
    std::int64_t buttons = 0;
    double client_x = 0, client_y = 0;
    bool ctrl_key = false;
    bool meta_key = false;
    double offset_x = 0, offset_y = 0;
    double page_x = 0, page_y = 0;
    double screen_x = 0, screen_y = 0;
    bool shift_key = false;

    // "button" 0..4 as main, auxiliary, secondary, fourth, fifth; anything else unknown.
    MouseButton trigger_button() const;
    Modifiers modifiers() const { return {alt_key, ctrl_key, meta_key, shift_key}; }
};

struct AnimationData {
    std::string animation_name;
    double elapsed_time = 0;
    std::string pseudo_element;
};
struct CancelData {};
struct ClipboardData {};
struct CompositionData {
    std::string data;
};

struct FormFile {
    std::string path;
    std::uint64_t size = 0;
    std::uint64_t last_modified = 0;
    std::string content_type;
};
// {"key","text"} for a text field, {"key","file"} for a file field.
struct FormValue {
    std::string key;
    std::variant<std::string, FormFile> value;
};

struct DataTransferItem {
    std::string kind;
    std::string type;
    std::string data;
};
struct DataTransferFile {
    std::string name;
    std::string path;
    std::uint64_t size = 0;
    std::uint64_t last_modified = 0;
    std::string content_type;
};
struct DataTransfer {
    std::vector<DataTransferItem> items;
    std::vector<DataTransferFile> files;
    std::string effect_allowed;
    std::string drop_effect;
};
struct DragData : PointData {
    PointData mouse;
    DataTransfer data_transfer;
    std::vector<FormValue> files;
};

struct FocusData {};
struct FormData {
    std::string value;
    std::vector<FormValue> values;
    std::optional<bool> valid;  // absent when the element is in no form
};
struct ImageData {
    bool load_error = false;
};
struct KeyboardData {
    std::int64_t char_code = 0;
    bool is_composing = false;
    std::string key;
    bool alt_key = false, ctrl_key = false, meta_key = false, shift_key = false;
    std::int64_t key_code = 0;
    std::int64_t location = 0;
    bool repeat = false;
    std::int64_t which = 0;
    std::string code;
    Modifiers modifiers() const { return {alt_key, ctrl_key, meta_key, shift_key}; }
};
struct MediaData {};

struct MountedData {
    std::shared_ptr<MountedElement> element;  // null when no page is attached
    std::uint32_t id = 0;
};

struct MouseData : PointData {};
struct PointerData : PointData {
    std::int64_t pointer_id = 0;
    double width = 0, height = 0, pressure = 0, tangential_pressure = 0;
    double tilt_x = 0, tilt_y = 0, twist = 0;
    std::string pointer_type;
    bool is_primary = false;
};
struct ResizeData {
    std::optional<std::pair<double, double>> border_box_size;  // width, height
    std::optional<std::pair<double, double>> content_box_size;
    Rect content_rect;
};
struct ScrollData {
    double scroll_left = 0, scroll_top = 0, scroll_width = 0, scroll_height = 0, client_width = 0, client_height = 0;
};
struct SelectionData {};
struct ToggleData {};
struct TouchPoint {
    std::int64_t identifier = 0;
    double client_x = 0, client_y = 0, page_x = 0, page_y = 0, screen_x = 0, screen_y = 0;
    double radius_x = 0, radius_y = 0, rotation_angle = 0, force = 0;
};
struct TouchData {
    bool alt_key = false, ctrl_key = false, meta_key = false, shift_key = false;
    std::vector<TouchPoint> changed_touches, target_touches, touches;
};
struct TransitionData {
    std::string property_name;
    double elapsed_time = 0;
    std::string pseudo_element;
};
struct VisibleData {
    Rect bounding_client_rect;
    double intersection_ratio = 0;
    Rect intersection_rect;
    bool is_intersecting = false;
    Rect root_bounds;
    std::int64_t time_ms = 0;
};
struct WheelData : PointData {
    double delta_x = 0, delta_y = 0, delta_z = 0;
    std::int64_t delta_mode = 0;
};

// The empty record of the event's kind (an empty std::any for a name of no kind).
std::any default_event_data(std::string_view event_name);

// A page event as the page sends it: {"name", "element", "bubbles", "data"}.
struct PageEvent {
    std::string name;
    std::uint64_t element = 0;
    bool bubbles = false;
    EventKind kind{};
    std::any data;  // the kind's record; a MountedData without element for "mounted"
};

// Reads a page event's JSON text. Unknown names fail with "Unknown event type: {name}".
core::expected<PageEvent, std::string> read_page_event(std::string_view json);

}  // namespace reactive
