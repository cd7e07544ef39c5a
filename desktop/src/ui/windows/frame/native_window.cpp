#include "ui/windows/frame/native_window.hpp"

namespace tolvane::ui::windows::frame {

void focus_window(NativeWindow& window) {
    if (!window.is_visible() || window.is_minimised() || window.is_foreground()) return;
    window.present();
}

void centre_over_window(NativeWindow& window, NativeWindow& reference) {
    const auto over = reference.client_geometry();
    const auto own = window.client_geometry();
    if (!over || !own) return;
    window.move_outer_to(centred_over(*over, *own));
}

}  // namespace tolvane::ui::windows::frame
