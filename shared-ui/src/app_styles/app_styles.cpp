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
    // One rule per icon, shared by every masked img of that icon: a mask in each element's own
    // style made the page resolve and draw a copy of the image per element.
    head += "<style>";
    for (const Asset& icon : embedded_asset_list()) {
        if (!icon.source.starts_with("icons/") || !icon.source.ends_with(".svg")) continue;
        const std::string path = served_path(icon);
        head += "img.icon-mask[src=\"";
        head += path;
        head += "\"]{mask-image:url(\"";
        head += path;
        head += "\")}";
    }
    head += "</style>";
    return head;
}

}  // namespace shared_ui
