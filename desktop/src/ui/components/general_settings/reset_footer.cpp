/*
 * Renders the settings footer and carries a click through to the page's reset: the click handler
 * raises the question and spawns a coroutine that waits for the answer. The callback sits in a
 * hook shared by both, so it outlasts the render that set it.
 */
#include "ui/components/general_settings/reset_footer.hpp"

#include <memory>
#include <string>
#include <utility>

#include "components/button/button.hpp"
#include "engine/state/alert_store.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "runtime/task.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components {
namespace {

// Both parameters are taken by value, since the coroutine frame outlives the click handler that
// starts it.
runtime::Task<void> await_reset_confirmation(state::AlertReplyReceiver receiver,
                                             std::shared_ptr<const std::function<void()>> on_reset) {
    const auto reply = co_await state::wait_alert_reply(std::move(receiver));
    // A missing reply, a choice other than Confirm or an empty callback ends the flow quietly.
    if (reply && reply->choice == state::AlertChoice::Confirm && *on_reset) (*on_reset)();
}

}  // namespace

reactive::Element reset_footer(const ResetFooterProps& props) {
    state::AlertLens alert = reactive::use_context<state::AlertLens>();
    // The latest reset, read when the answer comes.
    auto& on_reset = reactive::use_hook([] { return std::make_shared<std::function<void()>>(); });
    *on_reset = props.on_reset;

    shared_ui::components::ButtonProps button;
    button.label = "Reset to Defaults";
    button.tooltip = std::string(props.hint);
    button.onclick = [alert, on_reset, message = std::string(props.message)](reactive::Event&) {
        reactive::spawn(await_reset_confirmation(
            state::show_alert(alert, state::danger_question("Reset Settings", message, "Reset")), on_reset));
    };
    return reactive::el("div")
        .cls("horizontal end settings-footer")
        .child(reactive::component(shared_ui::components::default_button, std::move(button)));
}

}  // namespace tolvane::ui::components
