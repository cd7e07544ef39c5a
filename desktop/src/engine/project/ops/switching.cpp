/*
 * Chains the questions that must be answered before the open show is replaced or the program ends.
 * Opening waits for a free alert, asks about playing cues if there are any, and hands over to the
 * save question; quitting and updating go straight to the save question with their last step bound
 * as a continuation. Nothing here stops a cue.
 */
#include "engine/project/ops/switching.hpp"

#include "engine/state/confirmations.hpp"
#include "runtime/time.hpp"

namespace tolvane::engine::project_ops {
namespace {

constexpr auto alert_poll = std::chrono::milliseconds(500);

state::AlertQuestion open_while_playing_question(const std::filesystem::path& path) {
    // A path ending in a separator, such as "shows/", has no filename, so the whole path is shown.
    std::string name = path.has_filename() ? path.filename().string() : path.string();
    return state::danger_question("Open Project", "Cues are playing. Opening " + name + " stops them. Open anyway?",
                                  "Open");
}

// The store goes unused; it is there because the save prompt's continuation is called with it.
runtime::Task<void> quit_step(FinishQuit finish, AppStore&) {
    finish();
    co_return;
}

runtime::Task<void> update_step(InstallUpdate install, AppStore&) { co_await install(); }

}  // namespace

// The path is taken by value since the coroutine may sleep long after the caller has returned; the
// store is a reference and must outlive the wait. Playback is looked at only after the wait, and
// no suspension lies between the last look at the alert and showing the new one.
runtime::Task<void> request_open_project(AppStore& store, state::AlertLens alert, std::filesystem::path path) {
    while (alert.peek().open) co_await runtime::sleep(alert_poll);
    if (store.peek().live_playback.live_cues.empty()) {
        co_await state::confirm_save_before_open(store, alert, std::move(path));
        co_return;
    }
    auto reply = state::show_alert(alert, open_while_playing_question(path));
    co_await answer_open_while_playing(store, alert, std::move(path), std::move(reply));
}

runtime::Task<void> answer_open_while_playing(AppStore& store, state::AlertLens alert, std::filesystem::path path,
                                              state::AlertReplyReceiver reply) {
    auto answer = co_await state::wait_alert_reply(std::move(reply));
    // A missing reply counts as a refusal, so only an explicit Confirm goes on.
    if (!answer || answer->choice != state::AlertChoice::Confirm) co_return;
    co_await state::confirm_save_before_open(store, alert, std::move(path));
}

runtime::Task<void> confirm_save_before_quit(AppStore& store, state::AlertLens alert, FinishQuit finish_quit) {
    return state::answer_save_prompt(store, alert, "Exit", std::bind_front(&quit_step, std::move(finish_quit)));
}

runtime::Task<void> confirm_save_before_update(AppStore& store, state::AlertLens alert, InstallUpdate install_update) {
    return state::answer_save_prompt(store, alert, "Update", std::bind_front(&update_step, std::move(install_update)));
}

}  // namespace tolvane::engine::project_ops
