#pragma once
// The Edit Cue window on a TestRenderer with the real AppStore: a shell context double
// (fake_shell.hpp: the window's closes), a page whose key bridge messages the test plays, a playback double, and a
// show of two cues ("c1" with tracks a, b, c; "c2" without tracks).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/dropdown/dropdown.hpp"
#include "engine/state/alert_store.hpp"
#include "reactive/component.hpp"
#include "reactive/test_renderer.hpp"
#include "runtime/clock.hpp"
#include "ui/windows/edit_cue/edit_cue_state.hpp"
#include "ui/windows/edit_cue/edit_cue_window.hpp"
#include "webview_shell/desktop_context.hpp"

#include "../../../shared-ui/tests/support/fed_page.hpp"
#include "../state/state_harness.hpp"
#include "../support/fake_shell.hpp"

namespace edit_cue_test {

namespace state = tolvane::engine::state;
namespace edit_cue = tolvane::ui::windows::edit_cue;
namespace engine = tolvane::engine;
using Rows = std::vector<std::uint64_t>;
using Ids = std::vector<std::string>;

using test_support::FakeLoop;

inline engine::Track track(std::string id) {
    engine::Track t;
    t.id = id;
    t.name = "Track " + id;
    t.kind = engine::ControlTrack{};
    return t;
}

inline std::vector<engine::Track> tracks(const Ids& ids) {
    std::vector<engine::Track> out;
    for (const auto& id : ids) out.push_back(track(id));
    return out;
}

inline engine::Cue cue(std::string id, const Ids& track_ids = {}) {
    engine::Cue c;
    c.id = id;
    c.name = "Cue " + id;
    c.tracks = tracks(track_ids);
    return c;
}

inline runtime::Task<void> record_request(std::vector<std::string>* log, std::string cue_id) {
    log->push_back(std::move(cue_id));
    co_return;
}

// The key bridge's installation script waits for its removal.
inline bool is_installation(const std::string& script) { return script.find("await new Promise") != std::string::npos; }

struct Window : ::testing::Test {
    runtime::ManualClock store_clock;
    state_test::FakePlayback playback;
    state::AppStore store{state::GlobalStore{}, [this] {
                              state::Services services;
                              services.clock = &store_clock;
                              services.playback = &playback;
                              return services;
                          }()};
    FakeLoop loop;
    std::shared_ptr<webview_shell::DesktopService> desktop = test_support::fake_desktop(loop);
    std::shared_ptr<shared_ui::testing::FedPage> page = std::make_shared<shared_ui::testing::FedPage>();
    std::atomic<bool> busy{false};
    std::vector<std::string> cue_text_requests;
    std::shared_ptr<tolvane::ui::windows::MainWindowLinks> links = [this] {
        auto made = std::make_shared<tolvane::ui::windows::MainWindowLinks>();
        made->busy = &busy;
        made->open_cue_text = [this](std::string id) { return record_request(&cue_text_requests, std::move(id)); };
        return made;
    }();
    std::optional<reactive::TestRenderer> r;

    Window() { store.cues().write({cue("c1", {"a", "b", "c"}), cue("c2")}); }

    void mount(std::string cue_id = "c1") {
        tolvane::ui::windows::CueWindowProps props{std::move(cue_id), &store, links};
        r.emplace(reactive::component(edit_cue::edit_cue_window_root, props), [this](reactive::VirtualDom& dom) {
            dom.provide_root_context<webview_shell::DesktopHandle>(desktop);
            dom.provide_root_context<reactive::DocumentHandle>(page);
        });
        r->render();
    }

    // The props the root hands its parts: the window's state and alert.
    const edit_cue::EditCueProps& parts() {
        const auto* found = r->runtime().root_scope().children().front()->find_context<edit_cue::EditCueProps>();
        if (found == nullptr) throw std::logic_error("the root offers no EditCueProps");
        return *found;
    }
    const edit_cue::EditCueState& window_state() { return parts().state; }
    void select(std::uint64_t selected, Rows multi = {}) {
        window_state().selected_track.write(selected);
        window_state().track_selection.write(std::move(multi));
        r->render();
    }

    // Plays one key bridge message into the live installations (the window's and its lists').
    void key(const std::string& json) {
        for (auto& evaluation : page->evaluations) {
            if (is_installation(evaluation.script)) (void)evaluation.to_app.send(json);
        }
        r->render();
    }

    void set_tracks(std::size_t cue_index, const Ids& ids) {
        store.cue(cue_index).update([&](engine::Cue& c) { c.tracks = tracks(ids); });
        r->render();
    }

    // The rows the page was asked to scroll into view, in order.
    Ids scrolled_rows() const {
        static constexpr std::string_view opening = "const row = document.getElementById(\"";
        Ids out;
        for (const auto& evaluation : page->evaluations) {
            const auto& s = evaluation.script;
            const auto at = s.find(opening);
            if (at == std::string::npos) continue;
            const auto from = at + opening.size();
            out.push_back(s.substr(from, s.find('"', from) - from));
        }
        return out;
    }
};

}  // namespace edit_cue_test
