#pragma once
// The update check and install as the desk runs them: on the UI runtime, with the network and
// the file work on the blocking pool. An interactive check ends in an alert in every case; the
// background check only posts a notification for a newer, verified release. No alert here
// replaces an open one (the recovery question, a save question): each waits until it closes.
#include <optional>

#include "api/update.hpp"
#include "api/update_client.hpp"
#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"

namespace tolvane::ui::windows {

// A newer release the user was offered, with the alert's answer still to come ("Update" is 0).
struct UpdateOffer {
    api::UpdateInfo info;
    engine::state::AlertReplyReceiver reply;
};

struct UpdateSetup {
    api::UpdateClientConfig config = api::update_client_config();
    api::HttpOptions check_http = api::check_http_options();
};

// The offer goes to the main window's update flow (interactive only).
runtime::Task<std::optional<UpdateOffer>> check_for_updates(engine::state::AppStore& store, engine::state::AlertLens alert,
                                                            bool interactive, UpdateSetup setup);
// Downloads and verifies (busy alert), then winds down and launches; a failure is logged and
// shown ("Update failed: {}").
runtime::Task<void> install_update(engine::state::AlertLens alert, api::UpdateInfo info, api::InstallContext context,
                                   api::UpdateClientConfig config);

}  // namespace tolvane::ui::windows
