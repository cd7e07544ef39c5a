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

void centre_once_framed(NativeWindow& window, std::shared_ptr<NativeWindow> reference) {
    window.when_framed([reference = std::move(reference)](NativeWindow& framed) { centre_over_window(framed, *reference); });
}

}  // namespace tolvane::ui::windows::frame
