#pragma once
// The main window's commands on the store test harness: a root scope that owns the tasks the
// commands start, the main window's alert store, hooks that record what they are asked, and a
// short text of what reached the playback port.
#include <string>
#include <vector>

#include "engine/settings/settings_file.hpp"
#include "engine/state/alert_store.hpp"
#include "reactive/scope.hpp"
#include "reactive/store.hpp"
#include "state/state_harness.hpp"
#include "ui/windows/main/event_loop.hpp"

namespace main_window_test {

using namespace state_test;
namespace ui = tolvane::ui::windows::main;

// The process-wide copy of `control_devices_enabled`, put back when the test ends.
class ControlDevicesFlag {
public:
    explicit ControlDevicesFlag(bool enabled) : before_(settings::control_devices_enabled_flag.load()) {
        settings::control_devices_enabled_flag.store(enabled);
    }
    ~ControlDevicesFlag() { settings::control_devices_enabled_flag.store(before_); }
    ControlDevicesFlag(const ControlDevicesFlag&) = delete;
    ControlDevicesFlag& operator=(const ControlDevicesFlag&) = delete;

private:
    bool before_;
};

inline Cue numbered_cue(std::string id, std::uint32_t number) {
    Cue cue = make_cue(std::move(id));
    cue.number = number;
    return cue;
}

// Members in this order: the scope (and the tasks it owns) ends before the store they use.
struct Desk {
    Harness h;
    reactive::Scope scope{h.executor};
    reactive::Store<AlertStore> alerts;
    int rescans = 0;
    int focus_requests = 0;
    std::vector<SendProjectRequest> sends;
    ui::SelectionMoves moves{*h.store, scope};
    ui::EventLoopContext context{*h.store, alerts.lens(), scope, hooks(), &moves};

    Desk() {
        // Far from the clock's origin, so that queued times in the past are ordinary values.
        h.clock.advance(std::chrono::seconds(100));
    }

    ui::EventLoopHooks hooks() {
        ui::EventLoopHooks hooks;
        hooks.raise_device_rescan = [this] { ++rescans; };
        hooks.focus_main_window = [this] { ++focus_requests; };
        hooks.send_project = [this](SendProjectRequest request) -> runtime::Task<void> {
            sends.push_back(std::move(request));
            co_return;
        };
        return hooks;
    }

    AppStore& store() { return *h.store; }
    runtime::TimePoint now() const { return h.clock.now(); }

    // One message as the loop applies it, `now` being the loop's clock reading; then the tasks
    // it started run until they wait.
    void dispatch(MainWindowEvent event) {
        ui::dispatch_main_window_event(context, std::move(event), now());
        h.settle();
    }

    // What reached the playback port, in order: "play b", "stop a", "stop-all", "force-stop-all".
    std::string playback() const {
        std::string out;
        auto add = [&](const std::string& item) { out += (out.empty() ? "" : ", ") + item; };
        for (const auto& play : h.playback.plays) add("play " + play.cue_id);
        for (const auto& stop : h.playback.stops) add("stop " + stop.cue_id);
        for (const auto& all : h.playback.stop_alls) add(all.include_locked ? "force-stop-all" : "stop-all");
        return out;
    }
};

}  // namespace main_window_test
