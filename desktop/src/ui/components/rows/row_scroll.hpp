#pragma once
// Bringing a list's row into view in the window's page, as the keys and the end of an add or a
// deletion do in every window that lists the desk's records.
//
// UI thread only, inside the window's scope (a handler, a key, a task of the window): the script
// goes to that window's page and nothing waits for it.
#include <string>
#include <string_view>

namespace tolvane::ui::components::rows {

// The page script that scrolls the element with this id into view, as little as needed and
// without animation; it does nothing when the page has no such element. The id is written as a
// JSON string literal; text that is not valid UTF-8 names no element.
std::string row_scroll_script(std::string_view row_id);
// Runs row_scroll_script in the current window's page; returns at once.
void scroll_row_into_view(std::string_view row_id);

}  // namespace tolvane::ui::components::rows
