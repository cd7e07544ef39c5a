/*
 * Draws a status icon as an empty div shaped by a CSS mask and ties the window's tooltip to it.
 * The mounted handler stores the element, and a mouse entering the icon passes that element and
 * the text to the tooltip task. The hovered flag links the enter, leave and removal paths.
 */
#include "components/error_icon/error_icon.hpp"

#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "components/tooltip/tooltip.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"

namespace shared_ui::components {

reactive::Element error_icon(const RowIndicator& props) {
    std::optional<TooltipStore> store = use_tooltip_store();
    auto hovered = reactive::use_signal(false);
    auto element = reactive::use_signal(std::shared_ptr<reactive::MountedElement>());
    // A row that loses the indicator under the pointer gets no mouseleave from it.
    reactive::use_drop([store, hovered] {
        // Without the flag, removing an icon nobody points at would also hide a tooltip that
        // another element had opened.
        if (hovered.peek()) hide_tooltip(store);
    });

    const std::string url = props.icon != nullptr ? served_path(*props.icon) : std::string();
    // A warning gives "icon-error warning "; an error adds neither word and keeps the plain class.
    return reactive::el("div")
        .cls(fmt::format("icon-error {} {}", props.severity == IndicatorSeverity::Warning ? "warning" : "",
                         props.severity == IndicatorSeverity::Info ? "info" : ""))
        .attr("style", fmt::format("mask: url({0}) center / contain no-repeat; "
                                   "-webkit-mask: url({0}) center / contain no-repeat",
                                   url))
        .on("mounted",
            [element](reactive::Event& event) {
                if (const auto* mounted = event.data<reactive::MountedData>()) element.write(mounted->element);
            })
        .on("pointerenter",
            [store, hovered, element, text = props.text](reactive::Event& event) {
                const auto* pointer = event.data<reactive::PointerData>();
                // Touch and pen leave before the flag is set, so they show no tooltip.
                if (pointer == nullptr || pointer->pointer_type != "mouse") return;
                hovered.write(true);
                reactive::spawn(tooltip_show_future(std::string(text), element.peek(), store));
            })
        .on("mouseleave", [store, hovered](reactive::Event&) {
            hovered.write(false);
            hide_tooltip(store);
        });
}

}  // namespace shared_ui::components
