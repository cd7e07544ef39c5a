#include "ui/components/timecode_display/timecode_display.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "reactive/hooks.hpp"
#include "runtime/task.hpp"
#include "runtime/time.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::timecode_display {
namespace {

// What the clocks answer for an id without a clock.
constexpr std::string_view no_clock_text = "--:--:--:--";

runtime::Task<void> refresh(state::AppStore* store, reactive::Signal<std::string> followed,
                            reactive::Signal<std::string> shown) {
    for (;;) {
        state::TimecodeClocks* clocks = store->services().timecode;
        shown.set_if_different(clocks != nullptr ? clocks->position_text(followed.peek()) : std::string(no_clock_text));
        co_await runtime::sleep(refresh_period);
    }
}

}  // namespace

reactive::Element timecode_display(const TimecodeDisplayProps& props) {
    const reactive::Signal<std::string> followed = reactive::use_signal(props.source_id);
    const reactive::Signal<std::string> shown = reactive::use_signal(std::string(no_clock_text));
    // The source for the next pass; the task never reads it reactively.
    followed.set_if_different(props.source_id);
    reactive::use_hook([&] { return reactive::spawn(refresh(props.store, followed, shown)); });

    std::string text = shown.read();
    // A placeholder begins with "-" (a timecode never does) and is drawn as zeros.
    const bool idle = text.starts_with('-');
    if (idle) std::replace(text.begin(), text.end(), '-', '0');
    return reactive::el("div").cls(idle ? "timecode-display idle" : "timecode-display").text(std::move(text)).build();
}

}  // namespace tolvane::ui::components::timecode_display
