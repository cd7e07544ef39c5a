#include "ui/components/general_settings.hpp"

#include <memory>
#include <string>

#include "assets/assets.hpp"
#include "components/tooltip/tooltip.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "reactive/mounted_element.hpp"
#include "runtime/task.hpp"

namespace tolvane::ui::components {
namespace {

using shared_ui::components::TooltipStore;

// The help icon keeps a hover flag of its own instead of the shared hover counter: entering it
// cancels no other control's pending show, and only leaving it cancels its own.
struct HelpHover {
    std::shared_ptr<reactive::MountedElement> icon;
    bool hovered = false;
};

runtime::Task<void> show_help(std::shared_ptr<HelpHover> hover, std::string text, TooltipStore store) {
    hover->hovered = true;
    std::shared_ptr<reactive::MountedElement> icon = hover->icon;
    if (!icon) co_return;
    auto rect = co_await icon->client_rect();
    if (!rect || !hover->hovered) co_return;
    shared_ui::components::show_tooltip_at(store, *rect, std::move(text));
}

}  // namespace

reactive::Element setting_label(const SettingLabelProps& props) {
    TooltipStore store = reactive::use_context<TooltipStore>();
    std::shared_ptr<HelpHover> hover = reactive::use_hook([] { return std::make_shared<HelpHover>(); });

    return reactive::el("div")
        .cls("horizontal center-2")
        .child(reactive::el("div").cls("label").text(std::string(props.label)))
        .child(reactive::el("div")
                   .cls("icon setting-help")
                   .on("mounted",
                       [hover](reactive::Event& event) {
                           if (const auto* mounted = event.data<reactive::MountedData>())
                               hover->icon = mounted->element;
                       })
                   // Runs up to the measurement inside the handler, so a leave always comes after
                   // the flag was set.
                   .on("mouseenter",
                       [hover, store, text = std::string(props.help_text)](reactive::Event&) {
                           reactive::spawn(show_help(hover, text, store));
                       })
                   .on("mouseleave",
                       [hover, store](reactive::Event&) {
                           hover->hovered = false;
                           store.lens().field(&shared_ui::components::TooltipState::visible, 0).write(false);
                       })
                   .child(reactive::el("img")
                              .attr("draggable", "false")
                              .attr("src", shared_ui::served_path(shared_ui::asset("icons/circle-help.svg")))));
}

}  // namespace tolvane::ui::components
