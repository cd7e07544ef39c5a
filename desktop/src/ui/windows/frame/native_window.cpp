#include "ui/windows/frame/native_window.hpp"

namespace tolvane::ui::windows::frame {

void focus_window(NativeWindow& window) {
    if (!window.is_visible() || window.is_minimised() || window.is_foreground()) return;
    window.present();
}

void place_window(NativeWindow& window, NativeWindow* reference, NativeWindow& main) {
    const auto outer = window.outer_rect();
    if (!outer) return;
    ScreenRect placed = *outer;
    if (reference != nullptr) {
        const auto over = reference->client_geometry();
        const auto own = window.client_geometry();
        if (over && own) {
            const ScreenPoint centred = centred_over(*over, *own);
            placed.x = centred.x;
            placed.y = centred.y;
        }
    }
    // A window centred over another has its place; one the system placed (the small windows
    // that stay on top) must not sit over the main window's menus.
    ScreenPoint at{placed.x, placed.y};
    if (const auto area = main.work_area())
        at = kept_in(*area, placed, reference == nullptr ? main.menu_bar() : std::nullopt);
    if (at != ScreenPoint{outer->x, outer->y}) window.move_outer_to(at);
}

void place_once_framed(NativeWindow& window, std::shared_ptr<NativeWindow> reference, std::shared_ptr<NativeWindow> main) {
    window.when_framed([reference = std::move(reference), main = std::move(main)](NativeWindow& framed) {
        place_window(framed, reference.get(), *main);
    });
}

}  // namespace tolvane::ui::windows::frame
