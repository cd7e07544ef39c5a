#pragma once
// The window system for tests of the secondary windows' openers, without GTK: each open request
// waits until the test creates its window (`create`) or refuses it (`refuse`); every created
// window writes what the store's handle asked of it ("close", "reveal") to one shared log.
// Reference geometry is what the test puts in `main_area` and `caller_area`. UI thread only.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/state/store_types.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/task.hpp"
#include "ui/windows/frame/app_window.hpp"

namespace test_support {

struct FakeWindowShell final : tolvane::engine::state::WindowShell {
    std::vector<std::string>* log;
    explicit FakeWindowShell(std::vector<std::string>* l) : log(l) {}
    reactive::Document* document() override { return nullptr; }
    void close() override { log->push_back("close"); }
    void reveal() override { log->push_back("reveal"); }
};

struct FakeWindowSystem final : tolvane::ui::windows::frame::WindowSystem {
    using ClientGeometry = tolvane::ui::windows::frame::ClientGeometry;
    using OpenedWindow = tolvane::ui::windows::frame::OpenedWindow;
    using ReferenceWindow = tolvane::ui::windows::frame::ReferenceWindow;
    using WindowRequest = tolvane::ui::windows::frame::WindowRequest;

    struct Request {
        WindowRequest request;
        std::optional<ReferenceWindow> centre_over;
        runtime::oneshot::Sender<std::optional<OpenedWindow>> answer;
    };
    std::optional<ClientGeometry> main_area = ClientGeometry{0, 0, 1500, 1000};
    std::optional<ClientGeometry> caller_area;
    std::vector<Request> requests;
    std::vector<std::shared_ptr<FakeWindowShell>> open_windows;
    std::vector<std::string> log;  // what was asked of open windows, in order
    webview_shell::WindowId next_id = 7;

    std::optional<ClientGeometry> geometry(ReferenceWindow reference) override {
        return reference == ReferenceWindow::main ? main_area : caller_area;
    }
    runtime::Task<std::optional<OpenedWindow>> open(WindowRequest request,
                                                    std::optional<ReferenceWindow> centre_over) override {
        auto [tx, rx] = runtime::oneshot::channel<std::optional<OpenedWindow>>();
        requests.push_back(Request{std::move(request), centre_over, std::move(tx)});
        auto answer = co_await rx;
        co_return answer ? std::move(*answer) : std::nullopt;
    }
    // The shell creates the window of request `i`.
    void create(std::size_t i) {
        auto shell = std::make_shared<FakeWindowShell>(&log);
        open_windows.push_back(shell);
        (void)requests.at(i).answer.send(OpenedWindow{next_id++, shell});
    }
    void refuse(std::size_t i) { (void)requests.at(i).answer.send(std::nullopt); }
};

}  // namespace test_support
