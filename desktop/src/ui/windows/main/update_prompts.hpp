#pragma once
// The answer to an offered update: "Update" or "Later", then, with unsaved changes, the save
// question ("Save", "Don't Save", Cancel), then the installer. Unsaved work is saved or knowingly
// dropped first, and a dropped project leaves no autosave behind for the restarted program to
// offer. The check and the install themselves are ui/windows/update_flow's. UI thread only.
#include <functional>

#include "api/update.hpp"
#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"
#include "runtime/task.hpp"
#include "ui/windows/update_flow.hpp"

namespace tolvane::ui::windows::main {

// Downloads, checks and runs the installer of the offered release; returns only when the
// program was not restarted (the failure is shown by the installer step).
using InstallOffered = std::function<runtime::Task<void>(api::UpdateInfo info)>;

// Waits for the offer's answer; anything but "Update" drops the offer.
runtime::Task<void> answer_update_offer(engine::state::AppStore& store, engine::state::AlertLens alert, UpdateOffer offer,
                                        InstallOffered install);

// The whole road: the check (interactive from the menu, silent at start-up) and, when a newer
// release is offered, its answer.
runtime::Task<void> check_and_offer_update(engine::state::AppStore& store, engine::state::AlertLens alert,
                                           bool interactive, UpdateSetup setup, InstallOffered install);

}  // namespace tolvane::ui::windows::main
