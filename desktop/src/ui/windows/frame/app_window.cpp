/*
 * Opens secondary windows for the shell and places them on the main window's monitor. An open
 * builds a virtual DOM around the requested root, has the main window's service create a hidden
 * window for it, then attaches the result to a SecondaryWindowShell and positions it. The shell
 * object exists before its window does, because the root finds it through its context, and it does
 * nothing useful until attach has run. The main window is held weakly, so each use locks it first
 * and copes with its absence.
 */
#include "ui/windows/frame/app_window.hpp"

#include <utility>

#include "app_styles/app_styles.hpp"
#include "reactive/scope.hpp"
#include "reactive/virtual_dom.hpp"
#include "runtime/executor.hpp"

namespace tolvane::ui::windows::frame {

webview_shell::ShellConfig secondary_window_config(const WindowRequest& request) {
    auto config = webview_shell::new_shell_config();
    config.menu_setting = webview_shell::MenuSetting::given(nullptr);
    webview_shell::WindowAttributes attributes = config.window_attributes;
    attributes.title = "Tolvane - " + request.title;
    attributes.inner_size = std::pair{static_cast<int>(request.size.width), static_cast<int>(request.size.height)};
    attributes.min_inner_size =
        std::pair{static_cast<int>(request.min_size.width), static_cast<int>(request.min_size.height)};
    // Hidden at creation, so that the window can be moved into place before it is shown.
    attributes.visible = false;
    config.set_window_attributes(std::move(attributes));
    config.custom_head = shared_ui::app_head_html();
    return config;
}

// Called once the window exists. Until then window_ is empty, and close and reveal return without
// effect.
void SecondaryWindowShell::attach(const webview_shell::DesktopHandle& window) {
    window_ = window;
    id_ = window->window_id();
    document_ = std::make_shared<webview_shell::WindowDocument>(window);
}

void SecondaryWindowShell::close() {
    // The window may already have gone by itself; the lock then fails and nothing is posted.
    if (auto window = window_.lock()) window->post_window_close(id_);
}

void SecondaryWindowShell::reveal() {
    auto window = window_.lock();
    if (!window) return;
    if (auto native = gtk_native_window(window->webview())) focus_window(*native);
}

namespace {

class ShellWindowSystem final : public WindowSystem {
public:
    ShellWindowSystem(const webview_shell::DesktopHandle& main, std::function<void()> on_created)
        : main_(main), on_created_(std::move(on_created)) {}

    std::optional<ClientGeometry> geometry(ReferenceWindow reference) override {
        // The caller's window if one is asked for and known, else the main one; none when that has
        // closed too.
        auto window = context_of(reference);
        if (!window) return std::nullopt;
        auto native = gtk_native_window(window->webview());
        return native ? native->client_geometry() : std::nullopt;
    }

    runtime::Task<std::optional<OpenedWindow>> open(WindowRequest request,
                                                     std::optional<ReferenceWindow> centre_over) override {
        auto opener = main_.lock();
        if (!opener) co_return std::nullopt;
        // Known before the await: the caller's window may be another one by the time it resumes.
        auto reference = centre_over ? context_of(*centre_over) : nullptr;
        auto shell = std::make_shared<SecondaryWindowShell>();
        auto dom = std::make_unique<reactive::VirtualDom>(runtime::UiExecutor::current(), std::move(request.root));
        // Provided before the window is requested, so the root's first render can already find the
        // shell.
        dom->provide_root_context(SecondaryWindowContext{shell, request.focused});
        auto pending = opener->open_secondary_window(std::move(dom), secondary_window_config(request));
        // The strong handle is dropped before the await, so a pending open does not keep the main
        // window's service alive.
        opener.reset();
        auto created = co_await pending;
        // Two ways to fail: no result at all, or a result with an empty handle. Neither reaches
        // on_created_ or attach.
        if (!created || !*created) co_return std::nullopt;
        if (on_created_) on_created_();
        shell->attach(*created);
        if (auto native = gtk_native_window((*created)->webview())) {
            // The main window's monitor bounds every window: asked for where it was now, and again
            // once the window is framed and its outer size is known.
            std::shared_ptr<NativeWindow> main = main_window_native();
            if (request.position) {
                ScreenPoint at = *request.position;
                const auto area = main ? main->work_area() : std::nullopt;
                // Without a work area or an outer size there is nothing to fit against, and the
                // requested position is used unchanged.
                if (const auto outer = native->outer_rect(); area && outer)
                    at = kept_in(*area, ScreenRect{at.x, at.y, outer->width, outer->height}, std::nullopt);
                native->move_outer_to(at);
            }
            std::shared_ptr<NativeWindow> over = reference ? gtk_native_window(reference->webview()) : nullptr;
            // With no reference window, over is null. When the main window has gone, this second
            // placement is skipped and the window is still returned as opened.
            if (main) place_once_framed(*native, std::move(over), std::move(main));
        }
        co_return OpenedWindow{shell->window_id(), shell};
    }

private:
    std::shared_ptr<NativeWindow> main_window_native() const {
        auto main = main_.lock();
        return main ? std::shared_ptr<NativeWindow>(gtk_native_window(main->webview())) : nullptr;
    }

    webview_shell::DesktopHandle context_of(ReferenceWindow reference) const {
        if (reference == ReferenceWindow::caller) {
            // The caller is known only from the scope running at this moment. Outside any scope,
            // or in one without a window handle, the main window stands in.
            if (reactive::Scope* scope = reactive::Scope::current()) {
                if (auto* found = scope->find_context<webview_shell::DesktopHandle>(); found && *found) return *found;
            }
        }
        return main_.lock();
    }

    std::weak_ptr<webview_shell::DesktopService> main_;
    std::function<void()> on_created_;
};

}  // namespace

std::shared_ptr<WindowSystem> shell_window_system(const webview_shell::DesktopHandle& main,
                                                  std::function<void()> on_created) {
    return std::make_shared<ShellWindowSystem>(main, std::move(on_created));
}

}  // namespace tolvane::ui::windows::frame
