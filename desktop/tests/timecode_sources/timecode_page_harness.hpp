#pragma once
// The Timecode tab on the device pages' harness, inside a host that can take the tab away while
// the window stays, with the process's real clock registry behind the store's clocks and an
// interface listing the test scripts.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/timecode/clock.hpp"
#include "engine/timecode/store_ports.hpp"
#include "support/device_page.hpp"
#include "ui/components/timecode_sources/timecode_sources_list.hpp"

namespace timecode_page_test {

using namespace device_page_test;
namespace tc = tolvane::ui::components::timecode_sources;
namespace clocks = tolvane::engine::timecode;

inline TimecodeSource source(std::string id, TimecodeKind kind = TimecodeKind::Output) {
    TimecodeSource s;
    s.id = id;
    s.name = "TC " + id;
    s.kind = kind;
    s.control = TimecodeControl::Remote;
    return s;
}

struct TabProps {
    AppStore* store;
    reactive::Signal<bool> shown;
    friend bool operator==(const TabProps&, const TabProps&) = default;
};

inline reactive::Element tab(const TabProps& p) {
    if (!p.shown.read()) return reactive::el("div").cls("other-tab").build();
    return reactive::el("div")
        .child(reactive::component(tc::timecode_sources_list, tc::TimecodeSourcesListProps{p.store}))
        .build();
}

// What the machine's adapters are, as the test sets them; none: the listing fails.
struct ScriptedAdapters {
    std::mutex lock;
    std::optional<std::vector<clocks::AdapterAddress>> adapters = std::vector<clocks::AdapterAddress>{};
    int listings = 0;
    std::optional<std::vector<clocks::AdapterAddress>> list() {
        std::lock_guard held(lock);
        ++listings;
        return adapters;
    }
    void set(std::optional<std::vector<clocks::AdapterAddress>> now) {
        std::lock_guard held(lock);
        adapters = std::move(now);
    }
};

struct TimecodePage : DevicePage {
    reactive::Signal<bool> shown{true};
    std::unique_ptr<TimecodeClocks> registry = clocks::registry_timecode_clocks();
    std::shared_ptr<ScriptedAdapters> adapters = std::make_shared<ScriptedAdapters>();

    TimecodePage() { store().services().timecode = registry.get(); }
    ~TimecodePage() override { clocks::sync_timecode_registries({}); }

    const std::vector<TimecodeSource>& sources() { return store().peek().project.timecodes; }
    const TimecodeSource& source_at(std::size_t i) { return sources().at(i); }
    // The project's sources, each with its clock registered as the running desk does.
    void set_sources(std::vector<TimecodeSource> list) {
        store().project().update([&](project::Project& p) { p.timecodes = std::move(list); });
        clocks::sync_timecode_registries(sources());
        render();
    }

    void mount() {
        auto lister = std::make_shared<const clocks::InterfaceLister>([a = adapters] { return a->list(); });
        mount_page(reactive::component(tab, TabProps{&store(), shown}),
                   [lister](reactive::VirtualDom& d) { d.provide_root_context(tc::InterfaceListing{lister}); });
    }

    // Renders until `done` holds: blocking-pool jobs run in real time. The bound only keeps a
    // broken build from hanging.
    template <class F>
    bool render_until(F done) {
        for (int i = 0; i < 5000; ++i) {
            render();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // The position display's text and whether it is idle.
    std::string position() {
        const Node* d = r->dom().query(".timecode-display");
        if (!d) return "-";
        return text_of(*d) + (attr(*d, "class").find("idle") != std::string::npos ? " idle" : "");
    }
    bool test_buttons_disabled() {
        const auto buttons = inside(*r, cell("Test"), "button");
        return buttons.size() == 2 && buttons[0]->attribute("disabled") && buttons[1]->attribute("disabled");
    }
    // The control beside `caption` when it is a button, else its `button`th button.
    void click_in(std::string_view caption, std::size_t button = 0) {
        const Node& c = cell(caption);
        r->dispatch(c.tag == "button" ? c.id : inside(*r, c, "button").at(button)->id, "click");
        render();
    }
};

}  // namespace timecode_page_test
