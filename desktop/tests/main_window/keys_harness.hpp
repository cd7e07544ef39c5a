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

// A playback port that keeps the manager's promise about waiting requests: a play takes the
// playback lock first, and every request finds its cue by the id it carries once it holds the
// lock (by its index only when it carries no id). `resolved` says which cue each request hit.
class ResolvingPlayback final : public state::PlaybackPort {
public:
    explicit ResolvingPlayback(state::AppStore& store) : store_(store) {}
    runtime::Task<void> schedule_cue_playback(state::AppStore&, state::PlayRequest request) override {
        auto guard = co_await lock.lock();
        note("play", request.cue_id, request.index);
    }
    runtime::Task<void> stop_cue(state::AppStore&, state::StopRequest request) override {
        note("stop", request.cue_id, request.index);
        co_return;
    }
    runtime::Task<void> stop_all_cues(state::AppStore&, state::StopAllRequest) override { co_return; }
    runtime::Task<void> stop_track(state::AppStore&, state::TrackStopRequest) override { co_return; }
    runtime::Mutex& playback_lock() override { return lock; }

    std::string resolved;
    runtime::Mutex lock;

private:
    void note(const std::string& what, const std::string& id, std::size_t index) {
        const auto& cues = store_.peek().project.cues;
        std::optional<std::size_t> at;
        for (std::size_t i = 0; i < cues.size(); ++i) {
            if (id.empty() ? i == index : cues[i].id == id) at = i;
        }
        if (!resolved.empty()) resolved += ", ";
        resolved += at ? what + " " + cues[*at].id + " at " + std::to_string(*at) : what + " of a cue that is gone";
    }
    state::AppStore& store_;
};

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
