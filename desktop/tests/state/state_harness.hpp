#pragma once
// A GlobalStore on a virtual clock with doubles for everything outside the store: the playback
// manager (records plays and stops), the autosave writer, the timecode clocks, the main window
// (records scripts) and a preset file dialog. Tasks run on a UiExecutor the test drives.
#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/state/global_store.hpp"
#include "platform/testing/preset_file_dialog.hpp"
#include "runtime/blocking_pool.hpp"
#include "runtime/executor.hpp"
#include "runtime/testing.hpp"
#include "runtime/time.hpp"

namespace state_test {

using namespace tolvane::engine;
using namespace tolvane::engine::state;

class FakePlayback final : public PlaybackPort {
public:
    runtime::Task<void> schedule_cue_playback(AppStore&, PlayRequest request) override {
        plays.push_back(request);
        if (play_delay.count() > 0) co_await runtime::sleep(play_delay);
    }
    runtime::Task<void> stop_cue(AppStore&, StopRequest request) override {
        stops.push_back(request);
        co_return;
    }
    runtime::Task<void> stop_all_cues(AppStore& store, StopAllRequest request) override {
        stop_alls.push_back(request);
        if (stop_all_delay.count() > 0) co_await runtime::sleep(stop_all_delay);
        // What the manager does: nothing plays any more.
        store.field(&GlobalStore::live_playback, StoreField::live_playback).write({});
    }
    // Records the stop and whether the playback lock was held for it.
    runtime::Task<void> stop_track(AppStore&, TrackStopRequest request) override {
        track_stops.push_back(request);
        track_stops_locked.push_back(!lock.try_lock().owns_lock());
        co_return;
    }
    runtime::Mutex& playback_lock() override { return lock; }

    std::vector<PlayRequest> plays;
    std::vector<StopRequest> stops;
    std::vector<StopAllRequest> stop_alls;
    std::vector<TrackStopRequest> track_stops;
    std::vector<bool> track_stops_locked;
    runtime::Duration play_delay{};
    runtime::Duration stop_all_delay{};
    runtime::Mutex lock;
};

class FakeAutosave final : public AutosavePort {
public:
    bool available() override { return is_available; }
    std::optional<std::uint64_t> last_fingerprint() override { return written; }
    void hand_over(std::string text, std::filesystem::path, std::uint64_t fingerprint) override {
        handed.push_back(std::move(text));
        written = fingerprint;  // the writer finishes at once
    }
    void discard() override { ++discards; }
    std::optional<std::filesystem::path> take_unreadable_note() override { return std::exchange(unreadable, {}); }

    bool is_available = true;
    std::optional<std::uint64_t> written;
    std::vector<std::string> handed;
    int discards = 0;
    std::optional<std::filesystem::path> unreadable;
};

class FakeClocks final : public TimecodeClocks {
public:
    bool has_clock(const std::string& source) override { return source == clock_source; }
    bool owned_by_other(const std::string&, const std::string& cue) override { return running && owner != cue; }
    void ignore_start(const std::string&, const std::string& cue) override { ignored.push_back(cue); }
    bool start_ignored(const std::string& source, const std::string& cue) override {
        return source == clock_source && std::find(ignored.begin(), ignored.end(), cue) != ignored.end();
    }
    void start(const std::string&, const std::string& cue, std::int64_t f) override {
        owner = cue;
        running = true;
        frame = f;
    }
    std::string frame_text(std::int64_t f, std::uint8_t) override { return std::to_string(f); }
    std::string position_text(const std::string&) override { return "--:--:--:--"; }
    void start_test(const std::string&) override {}
    void stop_test(const std::string&) override {}

    std::string clock_source = "tc1";
    std::string owner;
    bool running = false;
    std::int64_t frame = 0;
    std::vector<std::string> ignored;
};

class RecordingDocument final : public reactive::Document {
public:
    std::shared_ptr<reactive::Evaluator> eval(std::string script) override { return eval_with(std::move(script), "null"); }
    std::shared_ptr<reactive::Evaluator> eval_with(std::string script, std::string args) override {
        scripts.push_back(std::move(script));
        arguments.push_back(std::move(args));
        return nullptr;
    }
    void set_title(std::string) override {}
    std::vector<std::string> scripts;
    std::vector<std::string> arguments;  // each script's args
};

class FakeShell final : public WindowShell {
public:
    reactive::Document* document() override { return &page; }
    void close() override { closed = true; }
    void reveal() override { revealed = true; }
    RecordingDocument page;
    bool closed = false;
    bool revealed = false;
};

inline Cue make_cue(std::string id, std::string group = {}) {
    Cue c;
    c.id = std::move(id);
    c.name = c.id;
    c.group = std::move(group);
    return c;
}

inline Track make_track(std::string id, TrackKind kind) {
    Track t;
    t.id = std::move(id);
    t.kind = std::move(kind);
    return t;
}

struct Harness {
    runtime::ManualClock clock;
    runtime::UiExecutor executor{clock};
    runtime::BlockingPool pool{4};
    FakePlayback playback;
    FakeAutosave autosave;
    FakeClocks clocks;
    platform::testing::PresetFileDialog dialog;
    std::shared_ptr<FakeShell> main_window = std::make_shared<FakeShell>();
    std::vector<settings::Settings> saved_settings;
    std::unique_ptr<AppStore> store;

    Harness();
    AppStore& operator*() { return *store; }

    void set_cues(std::vector<Cue> cues) { store->cues().write(std::move(cues)); }

    // Runs the task to its end, moving the virtual clock by `step` whenever nothing is ready, at
    // most `max_steps` times (blocking-pool jobs get a moment of real time to finish). Once the
    // steps are spent it waits on in real time, up to 60 s, for pool jobs that a busy machine
    // runs slowly; the virtual clock stays where the steps left it.
    template <class T>
    T run(runtime::Task<T> task, runtime::Duration step = std::chrono::milliseconds(10), int max_steps = 5000) {
        using Slot = std::conditional_t<std::is_void_v<T>, bool, T>;
        std::optional<Slot> out;
        auto wrap = [](runtime::Task<T> t, std::optional<Slot>* o) -> runtime::Task<void> {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                o->emplace(true);
            } else {
                o->emplace(co_await std::move(t));
            }
        };
        auto handle = executor.spawn(wrap(std::move(task), &out));
        for (int i = 0; i < max_steps && !out; ++i) {
            executor.run_ready();
            if (out) break;
            if (executor.has_ready_jobs()) continue;
            runtime::testing::advance(executor, clock, step);
            if (!out && !executor.has_ready_jobs()) std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!out && std::chrono::steady_clock::now() < deadline) {
            executor.run_ready();
            if (!out && !executor.has_ready_jobs()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!out) throw std::runtime_error("task did not finish");
        if constexpr (!std::is_void_v<T>) return std::move(*out);
    }

    void settle(runtime::Duration d = std::chrono::milliseconds(0)) {
        executor.run_ready();
        if (d.count() > 0) runtime::testing::advance(executor, clock, d);
        executor.run_ready();
    }
};

// Never inlined: g++ 12 reports a false "maybe uninitialized" on the record's temporary when
// this is inlined into a test under ThreadSanitizer.
[[gnu::noinline]] inline Harness::Harness() {
    executor.set_blocking_pool(&pool);
    Services s;
    s.clock = &clock;
    s.playback = &playback;
    s.autosave = &autosave;
    s.timecode = &clocks;
    s.file_dialog = &dialog;
    s.save_settings = [this](const settings::Settings& value) { saved_settings.push_back(value); };
    GlobalStore initial;
    initial.main_window_context = main_window;
    store = std::make_unique<AppStore>(std::move(initial), std::move(s));
}

}  // namespace state_test
