/*
 * Draws the tab buttons and the selected page from one signal holding the selected index, which a
 * click on a button writes.
 */
#include "components/tabs/tabs.hpp"

#include <cstddef>

#include "reactive/hooks.hpp"

namespace shared_ui::components {

reactive::Element tab_bar(const TabBarProps& props) {
    auto selected_tab = reactive::use_signal<std::size_t>(0);
    const std::size_t selected = selected_tab.read();

    auto bar = reactive::el("div");
    bar.cls("tab-bar");
    for (std::size_t i = 0; i < props.titles.size(); ++i) {
        bar.child(reactive::el("button")
                      .cls(i == selected ? "tab-btn active" : "tab-btn")
                      .on("click", [selected_tab, i](reactive::Event&) { selected_tab.write(i); })
                      .text(props.titles[i]));
    }
    auto pages = reactive::el("div");
    pages.cls("tab-pages fill vertical stretch-2 no-gap");
    // The index outlives changes of the props: with the third tab selected and only two pages
    // passed, 2 is out of range and the page area stays empty.
    if (selected < props.pages.size() && props.pages[selected].ok()) pages.child(props.pages[selected]);

    return reactive::el("div").cls("tab-container vertical fill stretch-2").child(bar).child(pages);
}

}  // namespace shared_ui::components
