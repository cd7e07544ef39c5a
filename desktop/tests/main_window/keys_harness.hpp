#pragma once
// The main window's handlers over a GlobalStore with doubles (state_test::Harness), the window's
// alert and import stores, a root scope whose tasks run on the harness's executor, and window
// openers that record what they were asked to open.
#include <string>
#include <vector>

#include "engine/state/import_store.hpp"
#include "state/state_harness.hpp"
#include "ui/windows/main/list_actions.hpp"

namespace main_window_test {

namespace state = tolvane::engine::state;
namespace main = tolvane::ui::windows::main;

struct KeysRig {
    state_test::Harness h;
    reactive::Store<state::AlertStore> alerts;
    state::AlertLens alert = alerts.lens();
    reactive::Store<state::ImportStore> import_store;
    reactive::Scope scope{h.executor};
    std::vector<std::uint64_t> edit_cue_opened;
    std::vector<std::string> edit_text_opened;
    int import_window_opened = 0;

    KeysRig() {
        // Every accepted play or stop is let through: the repeat guard has tests of its own.
        store().settings().update([](auto& s) { s.play_cue_min_interval_ms = 0; });
    }

    state::AppStore& store() { return *h; }

    main::MainWindowHandles handles() {
        main::WindowOpeners openers;
        openers.edit_cue = [this](std::uint64_t index) { edit_cue_opened.push_back(index); };
        openers.edit_cue_text = [this](const std::string& id) { edit_text_opened.push_back(id); };
        openers.import_cues = [this]() -> runtime::Task<void> {
            ++import_window_opened;
            co_return;
        };
        return main::MainWindowHandles{&store(), alert, import_store.lens(), &scope, std::move(openers)};
    }

    // Cues a, b, c, d, ... with numbers 1, 2, 3, ...; their groups from `groups` when given.
    void set_cues(const std::string& ids, const std::vector<std::string>& groups = {}) {
        std::vector<tolvane::engine::Cue> cues;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            cues.push_back(state_test::make_cue(std::string(1, ids[i]), i < groups.size() ? groups[i] : std::string()));
            cues.back().number = static_cast<std::uint32_t>(i + 1);
        }
        h.set_cues(std::move(cues));
    }
    std::string cue_ids() const {
        std::string out;
        for (const auto& c : h.store->peek().project.cues) out += c.id;
        return out;
    }

    void settle(runtime::Duration d = std::chrono::milliseconds(0)) { h.settle(d); }
};

}  // namespace main_window_test
