#pragma once
// How an EQ window's edit reaches the show and the sound: the target's equaliser is written into
// the store at once; an output's new EQ goes to the devices through a routing refresh, a track's
// to its playing instance. A drag sends one edit per pointer move, so at most one refresh waits
// for the playback lock per window: it reads the outputs once it holds the lock, so the last edit
// made before it ran is the one that plays, and an edit after that starts the next refresh.
// UI thread only.
#include <memory>

#include "engine/eq.hpp"
#include "engine/playback/playback_manager.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/playback_adapter.hpp"
#include "reactive/scope.hpp"
#include "ui/components/eq_editor/eq_target.hpp"

namespace tolvane::ui::windows::eq {

using components::eq_editor::EqTarget;

class EqApplier : public std::enable_shared_from_this<EqApplier> {
public:
    EqApplier(engine::state::AppStore& store, EqTarget target, reactive::Scope& scope,
              engine::playback::PlaybackManager& manager);

    void apply(const engine::Equalizer& eq);
    // Whether a routing refresh is waiting for the lock or running.
    bool refresh_waiting() const noexcept { return waiting_; }

private:
    runtime::Task<void> refresh();

    engine::state::AppStore& store_;
    EqTarget target_;
    reactive::Scope& scope_;
    engine::playback::PlaybackManager& manager_;
    engine::state::StorePlaybackView view_;
    bool waiting_ = false;
};

std::shared_ptr<EqApplier> make_eq_applier(engine::state::AppStore& store, EqTarget target, reactive::Scope& scope,
                                           engine::playback::PlaybackManager& manager =
                                               engine::playback::playback_manager());

}  // namespace tolvane::ui::windows::eq
