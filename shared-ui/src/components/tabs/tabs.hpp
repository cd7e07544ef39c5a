#pragma once
// The shared tabbed container: a row of tab buttons over a page area that shows the selected
// tab's page. The selection is the bar's own state; the parent is not told about it. Only the
// selected page is rendered.
#include <string>
#include <vector>

#include "reactive/element.hpp"

namespace shared_ui::components {

struct TabBarProps {
    std::vector<std::string> titles;       // tab captions, in display order
    std::vector<reactive::Element> pages;  // one page per tab, in the same order
    friend bool operator==(const TabBarProps&, const TabBarProps&) = default;
};

// The selection starts at the first tab and is kept while the bar exists, also when the titles
// change: a selection past the titles marks no tab and shows the page at that index if any.
reactive::Element tab_bar(const TabBarProps& props);

}  // namespace shared_ui::components
