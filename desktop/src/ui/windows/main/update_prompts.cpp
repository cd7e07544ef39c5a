#include "ui/windows/main/update_prompts.hpp"

#include "engine/project/ops/switching.hpp"
#include "engine/state/snapshots.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::windows::main {
namespace {

runtime::Task<void> install_step(InstallOffered install, api::UpdateInfo info) { co_await install(std::move(info)); }

}  // namespace

runtime::Task<void> answer_update_offer(state::AppStore& store, state::AlertLens alert, UpdateOffer offer,
                                        InstallOffered install) {
    const auto answer = co_await state::wait_alert_reply(std::move(offer.reply));
    if (!answer || answer->choice != state::AlertChoice::Confirm) co_return;
    if (!state::has_unsaved_changes(store)) {
        // Nothing to lose: without this the restarted program would offer an old autosave.
        if (auto* autosave = store.services().autosave) autosave->discard();
    }
    // Asks only when there are unsaved changes; "Don't Save" discards the autosave first, and
    // after an installer that returned the autosave is scheduled again.
    co_await engine::project_ops::confirm_save_before_update(
        store, alert, std::bind_front(&install_step, std::move(install), std::move(offer.info)));
}

runtime::Task<void> check_and_offer_update(state::AppStore& store, state::AlertLens alert, bool interactive,
                                           UpdateSetup setup, InstallOffered install) {
    auto offer = co_await check_for_updates(store, alert, interactive, std::move(setup));
    if (!offer) co_return;
    co_await answer_update_offer(store, std::move(alert), std::move(*offer), std::move(install));
}

}  // namespace tolvane::ui::windows::main
