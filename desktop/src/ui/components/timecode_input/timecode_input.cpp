/*
 * Shows a duration as an editable timecode and hands each edit back as a duration. At render the
 * value becomes text by way of a frame count, and parsing takes the same way back, so both need
 * the same rate. Scripts sent to the page do the rest, finding the element by the id its instance
 * took at first render: one rewrites the text when it changes, one installs the overwrite listener
 * at mount, one restores the text at focus-out.
 */
#include "ui/components/timecode_input/timecode_input.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "reactive/component_hooks.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "reactive/mounted_element.hpp"

namespace tolvane::ui::components::timecode_input {
namespace {

namespace tc = engine::timecode;

std::atomic<std::uint64_t> next_field_number{0};

// A group of the field's text as a signed decimal ("+" or "-" then digits); anything else, and a
// number beyond 64 bits, counts as 0.
std::int64_t group_value(std::string_view group) {
    bool negative = false;
    if (!group.empty() && (group.front() == '+' || group.front() == '-')) {
        negative = group.front() == '-';
        group.remove_prefix(1);
    }
    if (group.empty()) return 0;
    // Accumulated negatively, so the most negative value fits too.
    std::int64_t value = 0;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    for (char c : group) {
        if (c < '0' || c > '9') return 0;
        const int digit = c - '0';
        // Tests before multiplying, as signed overflow is undefined. The division truncates toward
        // zero, which makes the bound exact: after 922337203685477580 a further 8 still fits, a 9
        // returns 0.
        if (value < (lowest + digit) / 10) return 0;
        value = value * 10 - digit;
    }
    if (negative) return value;
    // The lowest value has no positive counterpart in 64 bits, so it is accepted only with a minus
    // sign.
    return value == lowest ? 0 : -value;
}

// Clamps in 64 bits before narrowing, so a huge group ends at `highest` instead of wrapping;
// `highest` must not be negative.
int clamped(std::int64_t value, int highest) { return static_cast<int>(std::clamp<std::int64_t>(value, 0, highest)); }

}  // namespace

// The exact rate counts the frames and the nominal rate splits them into groups: 3723.5 s at 25
// fps is 93087.5, rounded to frame 93088.
std::string timecode_input_text(core::Duration value, TimecodeFps fps) {
    const std::int64_t frame = tc::round_frame(value.as_secs_f64() * tc::exact_rate(fps));
    return tc::format_timecode_text(frame, tc::nominal_rate(fps), tc::is_drop_frame(fps));
}

// Gives the time of a whole frame, so a value between frames does not survive the round trip:
// 3723.5 s is shown as 01:02:03:13, which parses to 93088 / 25 = 3723.52 s.
core::Duration parse_timecode_text(std::string_view text, TimecodeFps fps) {
    std::vector<std::int64_t> groups;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find_first_of(":;", start);
        groups.push_back(group_value(text.substr(start, end == std::string_view::npos ? end : end - start)));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // Empty groups count too: a trailing separator makes a fifth group and the result zero.
    if (groups.size() != 4) return {};
    const tc::TimecodeLabel label{clamped(groups[0], 23), clamped(groups[1], 59), clamped(groups[2], 59),
                                  clamped(groups[3], tc::nominal_rate(fps) - 1)};
    const std::int64_t frame = tc::label_count(label, fps);
    return core::Duration::from_secs_f64(static_cast<double>(frame) / tc::exact_rate(fps));
}

std::string timecode_sync_script(std::string_view element_id, std::string_view text) {
    const std::string shown = reactive::script_json_string(text);
    return "{ const el = document.getElementById(" + reactive::script_json_string(element_id) +
           "); if (el && el !== document.activeElement && el.value !== " + shown + ") el.value = " + shown + "; }";
}

// With the caret at 2 in 01:02:03:04, typing 5 skips the separator and gives 01:52:03:04 with the
// caret at 4. Setting `value` from a script raises no input event, so `fire` dispatches one;
// without it `on_input` would not hear of these edits.
std::string timecode_overwrite_script(std::string_view element_id) {
    return "{ const el = document.getElementById(" + reactive::script_json_string(element_id) +
           "); if (!el) return; const fire = () => el.dispatchEvent(new Event('input', { bubbles: true })); "
           "el.addEventListener('beforeinput', (e) => { let v = el.value.split(''); let i = el.selectionStart; "
           "if (e.inputType === 'insertText' && /^\\d$/.test(e.data)) { while (i < v.length && !/\\d/.test(v[i])) i++; "
           "if (i >= v.length) { e.preventDefault(); return; } v[i] = e.data; i++; "
           "while (i < v.length && !/\\d/.test(v[i])) i++; } else if (e.inputType === 'deleteContentBackward') { i--; "
           "while (i >= 0 && !/\\d/.test(v[i])) i--; if (i < 0) { e.preventDefault(); return; } v[i] = '0'; } "
           "else { if (e.inputType.startsWith('insert') || e.inputType.startsWith('delete')) e.preventDefault(); "
           "return; } e.preventDefault(); el.value = v.join(''); el.setSelectionRange(i, i); fire(); }); }";
}

std::string timecode_focus_out_script(std::string_view element_id, std::string_view text) {
    return "{ const el = document.getElementById(" + reactive::script_json_string(element_id) +
           "); if (el) el.value = " + reactive::script_json_string(text) + "; }";
}

reactive::Element timecode_input(const TimecodeInputProps& props) {
    using namespace reactive;
    const std::string& id = use_hook([] { return "timecode-input-" + std::to_string(next_field_number.fetch_add(1)); });
    std::string formatted = timecode_input_text(props.value, props.fps);
    // Set only when the text differs, so the page sync below runs only for a changed text.
    const ReadSignal<std::string> shown = use_reactive(formatted);
    use_effect([shown, id] { (void)eval(timecode_sync_script(id, shown.read())); });

    // The page sync cannot replace this: it skips a focused field, and when the owner does not
    // store an edit the text stays equal and the effect does not run again.
    const EventHandler on_focus_out =
        use_event_handler([id, formatted](Event&) { (void)eval(timecode_focus_out_script(id, formatted)); });
    // Every mount is a new element (the field removed from the page and added again) that needs
    // its own listener; the listener ends with its element.
    const EventHandler on_mounted = use_event_handler([id](Event&) { (void)eval(timecode_overwrite_script(id)); });
    // An event without form data parses as empty text, which reports a zero duration.
    const EventHandler on_input = use_event_handler([fps = props.fps, on_change = props.on_change](Event& event) {
        const auto* form = event.data<FormData>();
        on_change(parse_timecode_text(form != nullptr ? std::string_view(form->value) : std::string_view(), fps));
    });

    return el("input")
        .attr("id", id)
        .attr("class", "text-center timecode-display")
        .attr("style", "width: 11ch")
        .attr("autocomplete", "off")
        .static_attr("initial_value", std::move(formatted))
        .on("focusout", on_focus_out)
        .on("mounted", on_mounted)
        .on("input", on_input);
}

}  // namespace tolvane::ui::components::timecode_input
