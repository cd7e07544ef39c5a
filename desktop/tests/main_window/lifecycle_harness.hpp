#pragma once
// The state harness (virtual clock, doubles for playback and dialogs) with what the main
// window's life cycle adds: a root scope whose tasks and effects run on the harness's executor,
// the real autosave files in a private folder (written by the real writer thread), and small
// helpers to write project files and read what lies in the folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/autosave/autosave.hpp"
#include "engine/state/alert_store.hpp"
#include "engine/project/project_writer.hpp"
#include "reactive/effect.hpp"
#include "reactive/scope.hpp"
#include "state/state_harness.hpp"

namespace lifecycle_test {

namespace fs = std::filesystem;
namespace engine = tolvane::engine;
using namespace state_test;
using namespace tolvane::engine::state;

inline std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
inline void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A show that tells which one it is by its first cue's name.
inline project::Project show(const std::string& name) {
    project::Project p;
    p.settings.name = name;
    Cue cue = make_cue("c-" + name);
    cue.name = name;
    p.cues.push_back(cue);
    return p;
}
inline std::string show_text(const std::string& name) { return project::project_to_xml(show(name), std::nullopt); }

class Lifecycle : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("lifecycle-" + std::to_string(::getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(autosave_dir());
    }
    void TearDown() override {
        clean_up();
        h_.store.reset();
    }
    // A fresh start within one test (a table's next row): no tasks, no files, a new root scope.
    void restart() {
        clean_up();
        scope_ = std::make_unique<reactive::Scope>(h_.executor);
        SetUp();
    }

    fs::path autosave_dir() const { return folder_ / "config"; }
    fs::path at(const char* name) const { return autosave_dir() / name; }
    fs::path shows() const { return folder_ / "shows"; }

    // Rebuilds the store on the real autosave files and their writer thread (call before any task).
    void use_real_autosave(bool available = true) {
        files_ = std::make_unique<engine::autosave::AutosaveFiles>(
            [dir = autosave_dir(), available] { return available ? std::optional(dir) : std::nullopt; });
        writer_ = std::make_unique<engine::autosave::AutosaveWriter>(*files_);
        Services services = base_services_;
        services.autosave = writer_.get();
        GlobalStore initial;
        initial.main_window_context = h_.main_window;
        h_.store = std::make_unique<AppStore>(std::move(initial), std::move(services));
    }
    // Lets the writer thread finish what it was handed (it is started again for later writes).
    void drain_writer() {
        if (!writer_) return;
        writer_.reset();
        writer_ = std::make_unique<engine::autosave::AutosaveWriter>(*files_);
        h_.store->services().autosave = writer_.get();
    }

    // Runs `task` as a task of the root scope, as the main window's root does.
    void spawn_in_scope(runtime::Task<void> task) { scope_->spawn(std::move(task)); }
    // Runs what is ready, moving the virtual clock `step` at a time, until `done`: for at most
    // `max_steps` steps, or with 0 until 60 s of real time have passed (blocking-pool jobs run in
    // real time, and a loaded machine may be slow).
    template <class Done>
    bool run_until(Done done, runtime::Duration step = std::chrono::milliseconds(10), int max_steps = 0) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int i = 0; max_steps == 0 ? std::chrono::steady_clock::now() < give_up : i < max_steps; ++i) {
            h_.executor.run_ready();
            reactive::flush_effects();
            if (done()) return true;
            if (h_.executor.has_ready_jobs()) continue;
            runtime::testing::advance(h_.executor, h_.clock, step);
            if (!h_.executor.has_ready_jobs()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return done();
    }

    void clean_up() {
        scope_.reset();
        reactive::flush_effects();
        writer_.reset();
        files_.reset();
        alert_store_.lens().write(AlertStore{});
        fs::remove_all(folder_);
    }

    AlertLens alert() { return alert_store_.lens(); }
    const AlertStore& shown() const { return alert_store_.peek(); }

    Harness h_;
    Services base_services_ = h_.store->services();
    reactive::Store<AlertStore> alert_store_{AlertStore{}};
    std::unique_ptr<reactive::Scope> scope_ = std::make_unique<reactive::Scope>(h_.executor);
    fs::path folder_;
    std::unique_ptr<engine::autosave::AutosaveFiles> files_;
    std::unique_ptr<engine::autosave::AutosaveWriter> writer_;
};

}  // namespace lifecycle_test
