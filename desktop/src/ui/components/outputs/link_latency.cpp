/*
 * Shows the latency setting of one link output and passes a new choice on to its session. The row
 * and the session meet in a shared LinkOutputState: each render takes a snapshot of it,
 * latency_view turns that into a list, a selection and a message, and a choice is written back by
 * request_latency under the state's mutex. A timer task writes a tick signal that the row reads,
 * which is how changes made outside the UI become visible. The peer registry supplies the name and
 * sample rate used in the texts.
 */
#include "ui/components/outputs/link_latency.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "components/dropdown/dropdown.hpp"
#include "engine/link/output_state.hpp"
#include "engine/link/peer_registry.hpp"
#include "engine/project/value_forms.hpp"
#include "engine/state/output_choices.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/hooks.hpp"
#include "runtime/time.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::outputs {
namespace {

namespace link = engine::link;
using engine::state::format_trimmed_float;
using namespace std::chrono_literals;

// Also roughly the longest a change in the session's state goes unseen by the row.
constexpr auto refresh_period = 250ms;
constexpr std::string_view unknown_peer_name = "the far end";
// Used to turn samples into times while the peer is not known: 480 samples then count as 10 ms.
constexpr std::uint32_t unknown_peer_rate = 48000;
// The list value of the automatic mode. It is not made of digits, so it cannot be mistaken for a
// sample count.
constexpr std::string_view auto_value = "auto";

// What the peer's latency report says, in samples. The report carries it in its values: the
// current buffer where it echoes the request's value (the session's own test of whether a
// resumed request took effect compares exactly these), then, in order, the buffer the automatic
// mode uses now, the allowance for the host's blocks and the smallest and largest buffer it takes.
struct LatencyReport {
    std::uint32_t current = 0;
    std::uint32_t auto_now = 0;
    std::uint32_t host_allowance = 0;
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    bool auto_on = false;
    bool auto_offered = false;
};

// The values are matched to the fields by position, and five of them share one type, so reordering
// LatencyReport would swap them without an error.
LatencyReport read_report(const orrinlink::SessionReport& r) {
    return {r.request_value, r.value1, r.value2, r.value3, r.value4, (r.flags & 1u) != 0, (r.flags & 2u) != 0};
}

// The snapshot's status codes.
enum class RequestStatus : std::uint8_t { NotConnected = 0, OlderVersion = 1, Idle = 2, Pending = 3 };

// The length of `samples` at `rate` (a rate of 0 divides by 1), worked out in single precision
// like the choices' labels.
std::string samples_text(std::uint32_t samples, std::uint32_t rate) {
    // For example 300 samples at 48000 are 300000 / 48000 = 6.25 ms.
    return format_trimmed_float(static_cast<float>(samples) * 1000.0f / static_cast<float>(rate == 0 ? 1 : rate));
}

// A refusal's figure: microseconds, sent as a float.
std::uint32_t figure_of(std::uint32_t level_bits) {
    // The word carries the float's bit pattern, not a number to convert. The negated test below
    // also catches NaN, and gives 0, which refusal_reason takes as no figure. The upper limit is
    // 2^32 once rounded to a float, so larger values are capped before the conversion.
    const float value = std::bit_cast<float>(level_bits);
    if (!(value > 0.0f)) return 0;
    if (value >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(std::lround(value));
}

std::string refusal_reason(std::uint32_t code, std::uint32_t figure, std::string_view peer) {
    switch (code) {
        case 2: return "outside what it takes";
        case 3:
            if (figure == 0)
                return fmt::format("the strips it feeds on {}: would be late for its outputs: set them to Run late there",
                                   peer);
            // From microseconds to milliseconds: 12500 becomes 12.5.
            return fmt::format("{}'s latency budget would need {}: raise it there", peer,
                               format_trimmed_float(static_cast<float>(figure) / 1000.0f));
        case 5:
        case 7: return fmt::format("{} is busy: try again", peer);
        case 6: return "it can't be set from here";
        default: return fmt::format("{} didn't take it", peer);
    }
}

struct LatencyView {
    bool chooses = false;  // a list, or the placeholder
    engine::state::OptionList options;
    std::string selected;
    // Empty when there is nothing to say; the row then leaves out the message line.
    std::string message;
    bool warning = false;
};

LatencyView latency_view(const link::LinkSessionSnapshot& snapshot, std::string_view peer, std::uint32_t rate) {
    // The status may also be one of the link::outcome_ codes, which the enum doesn't name. The
    // switch further down therefore works on the raw number.
    const auto status = static_cast<RequestStatus>(snapshot.status);
    LatencyView view;
    // Without a report the smallest and largest buffer are unknown, so no list can be built.
    if (!snapshot.report_present) {
        view.message = status == RequestStatus::OlderVersion ? fmt::format("Set on {}: it runs an older version", peer)
                       : status == RequestStatus::Pending    ? fmt::format("Waiting for {}…", peer)
                                                             : std::string("Not connected");
        return view;
    }
    const LatencyReport report = read_report(snapshot.report);
    view.chooses = true;
    view.options = engine::state::make_buffer_size_choices(rate, report.min, report.max);
    const std::string current = std::to_string(report.current);
    // The peer may use a size that is not among the standard choices. It is added at the end so
    // that the selected value has an entry; with the automatic mode on, "auto" is selected
    // instead.
    if (!report.auto_on && std::none_of(view.options.begin(), view.options.end(),
                                        [&](const controls::DropdownOption& o) { return o.value == current; }))
        view.options.push_back({current, samples_text(report.current, rate)});
    // Added while the mode is on even if it is not offered, as the selection needs its entry.
    if (report.auto_on || report.auto_offered) view.options.push_back({std::string(auto_value), "Auto (Wi-Fi)"});

    // What the peer reports as set now. After a refusal or a missing answer the list returns to
    // it.
    const std::string setting = report.auto_on ? std::string(auto_value) : current;
    // The snapshot's detail fields change meaning with the status: for a pending request they hold
    // the requested samples and the automatic flag, for a refusal the reason code and its figure.
    switch (snapshot.status) {
        case static_cast<std::uint8_t>(RequestStatus::Pending):
            // Shows the requested value, so the list doesn't jump back to the old one while the
            // answer is awaited.
            view.selected = snapshot.detail_byte != 0 ? std::string(auto_value) : std::to_string(snapshot.detail_value);
            view.message = fmt::format("Waiting for {}…", peer);
            return view;
        case link::outcome_not_applied:
            view.selected = setting;
            view.message = "Not changed: " + refusal_reason(snapshot.detail_value, figure_of(snapshot.detail_word), peer);
            view.warning = true;
            return view;
        case link::outcome_no_answer:
            view.selected = setting;
            view.message = fmt::format("{} didn't answer", peer);
            view.warning = true;
            return view;
        default: break;
    }
    view.selected = setting;
    // With neither figure the joined text is empty and no message is shown.
    std::vector<std::string> figures;
    if (report.auto_on) figures.push_back("Auto, now " + samples_text(report.auto_now, rate));
    if (report.host_allowance != 0)
        figures.push_back(fmt::format("+ {} for the host's blocks", samples_text(report.host_allowance, rate)));
    view.message = fmt::format("{}", fmt::join(figures, ", "));
    return view;
}

// Leaves a new request for the session to send; it replaces any earlier one, finished or not,
// and so clears a refusal or a missing answer.
void request_latency(link::LinkOutputState& state, LatencyRequest request) {
    // Held over all the writes, so that another holder of the mutex finds either the old request
    // or the complete new one.
    std::lock_guard lock(state.mutex);
    state.request_value = request.samples;
    state.request_word = 0;
    state.request_byte = request.automatic ? 1 : 0;
    state.pending = true;
    state.last_sent.reset();
    state.request_start.reset();
    state.request_sequence = 0;
    state.resumed = false;
    state.retried = false;
    state.outcome = link::outcome_none;
}

// Has no exit of its own and runs as long as its task does. It sleeps first because the signal
// already starts with the current time.
runtime::Task<void> refresh(reactive::Signal<runtime::TimePoint> tick) {
    const runtime::Clock& clock = runtime::UiExecutor::current().clock();
    for (;;) {
        co_await runtime::sleep(refresh_period);
        tick.write(clock.now());
    }
}

}  // namespace

// Text that is neither "auto" nor a number within 32 bits gives nothing, and the caller then sends
// no request. The limit given to the parser is what lets the result be narrowed without loss.
std::optional<LatencyRequest> read_latency_choice(std::string_view value) noexcept {
    if (value == auto_value) return LatencyRequest{0, true};
    const auto samples = engine::project::parse_unsigned_digits(value, std::numeric_limits<std::uint32_t>::max());
    if (!samples) return std::nullopt;
    return LatencyRequest{static_cast<std::uint32_t>(*samples), false};
}

reactive::Element link_latency(const LinkLatencyProps& props) {
    // The hook runs its body once; spawning in the render itself would add another timer loop at
    // each tick.
    const reactive::Signal<runtime::TimePoint> tick = reactive::use_hook([] {
        reactive::Signal<runtime::TimePoint> made(reactive::current_scope().executor().clock().now());
        reactive::spawn(refresh(made));
        return made;
    });
    // Reading the signal ties the row to the timer. The same instant serves the peer lookup and
    // the snapshot, so both are judged at one time.
    const runtime::TimePoint now = tick.read();

    const std::string_view key = link::peer_key_of_device(props.device);
    const auto peer = link::recent_link_peer(link::link_peer_registry(), key, now);
    const std::string peer_name = peer ? peer->name : std::string(unknown_peer_name);
    const std::uint32_t rate = peer ? peer->sample_rate : unknown_peer_rate;
    // The session keeps its state under the output's device name, whichever form the text has.
    std::shared_ptr<link::LinkOutputState> state = link::link_output_stats(link::link_device_name(key));
    LatencyView view = latency_view(link::link_session_snapshot(*state, now), peer_name, rate);

    // Holds the state by shared pointer, so it stays valid for the handler. request_latency writes
    // no signal; the row picks up the new request at the next tick.
    const auto on_select = reactive::use_callback<controls::DropdownOption>([state](controls::DropdownOption chosen) {
        if (const auto request = read_latency_choice(chosen.value)) request_latency(*state, *request);
    });

    auto row = reactive::el("div").style("display", "contents");
    row.child(reactive::el("div").cls("label").text("Latency"));
    if (view.chooses) {
        controls::DropdownProps list;
        list.options = std::move(view.options);
        list.value = std::move(view.selected);
        list.on_select = on_select;
        list.fill = true;
        row.child(reactive::component(controls::dropdown, std::move(list)));
    } else {
        row.child(reactive::el("div").cls("label placeholder").text("—"));
    }
    if (!view.message.empty()) {
        // Fills the label column so that the message stands under the list.
        row.child(reactive::el("div"));
        row.child(reactive::el("div").cls(view.warning ? "label warning" : "label").text(std::move(view.message)));
    }
    return row;
}

}  // namespace tolvane::ui::components::outputs
