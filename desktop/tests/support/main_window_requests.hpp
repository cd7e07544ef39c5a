#pragma once
// The main window's end of a store's event channel, for tests of a window that asks the main
// window for a new or an open project. Made once the store is; UI thread only.
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/events/main_window_event.hpp"
#include "engine/state/global_store.hpp"
#include "runtime/mpsc.hpp"

namespace test_support {

class MainWindowRequests {
public:
    explicit MainWindowRequests(tolvane::engine::state::AppStore& store) {
        auto [tx, rx] = runtime::mpsc::unbounded_channel<tolvane::engine::MainWindowEvent>();
        store.root().update([&](tolvane::engine::state::GlobalStore& g) { g.remote.events = tx; });
        events_ = std::move(rx);
    }

    // "new" and "open" for each project request sent since the last call, in order.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        while (auto event = events_->try_recv()) {
            if (std::holds_alternative<tolvane::engine::NewProjectRequest>(*event)) out.push_back("new");
            if (std::holds_alternative<tolvane::engine::OpenProjectRequest>(*event)) out.push_back("open");
        }
        return out;
    }

private:
    std::optional<runtime::mpsc::Receiver<tolvane::engine::MainWindowEvent>> events_;
};

}  // namespace test_support
