/*
 * Returns the icon bytes as a view through an extern array, copying nothing.
 */
#include "webview_shell/default_icon.hpp"

namespace webview_shell {
namespace embedded {
extern const std::string_view default_icon_bytes[1];
}  // namespace embedded

std::string_view default_icon_png() noexcept { return embedded::default_icon_bytes[0]; }

}  // namespace webview_shell
