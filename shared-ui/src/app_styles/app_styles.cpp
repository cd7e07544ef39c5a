#include "app_styles/app_styles.hpp"

#include "assets/assets.hpp"

namespace shared_ui {

std::string app_head_html() {
    std::string head = "<style>@font-face { font-family: 'Inter'; src: url('";
    head += served_path(asset("fonts/InterVariable.woff2"));
    head +=
        "') format('woff2'); font-weight: 100 900; font-style: normal; "
        "font-display: block; }</style>";
    for (std::string_view sheet : style_sheets) {
        head += "<link rel=\"stylesheet\" href=\"";
        head += served_path(asset(sheet));
        head += "\">";
    }
    return head;
}

}  // namespace shared_ui
