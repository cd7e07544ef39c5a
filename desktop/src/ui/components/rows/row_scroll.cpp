#include "ui/components/rows/row_scroll.hpp"

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "reactive/mounted_element.hpp"

namespace tolvane::ui::components::rows {

std::string row_scroll_script(std::string_view row_id) {
    // Text that is not valid UTF-8 names no row (ids are UUIDs) and has no JSON form.
    const std::string literal = core::is_valid_utf8(row_id) ? reactive::script_json_string(row_id) : "\"\"";
    return fmt::format(
        "const row = document.getElementById({}); if (row) row.scrollIntoView({{ behavior: '{}', block: 'nearest' }});",
        literal, "instant");
}

void scroll_row_into_view(std::string_view row_id) {
    (void)reactive::eval(row_scroll_script(row_id));  // nothing waits for the page
}

}  // namespace tolvane::ui::components::rows
