/*
 * Writes each edit into the store, then carries it to the sound: a track's goes straight to the
 * live table, an output's through one spawned refresh, with waiting_ as the flag shared between
 * apply and that coroutine.
 */
#include "ui/windows/eq/eq_apply.hpp"

#include <utility>

#include "engine/playback/live_table.hpp"
#include "engine/playback/routing_rebuild.hpp"
#include "ui/windows/eq/eq_window.hpp"

namespace tolvane::ui::windows::eq {

EqApplier::EqApplier(engine::state::AppStore& store, EqTarget target, reactive::Scope& scope,
                     engine::playback::PlaybackManager& manager)
    : store_(store), target_(std::move(target)), scope_(scope), manager_(manager), view_(store) {}

void EqApplier::apply(const engine::Equalizer& eq) {
    const auto view = target_eq(store_, target_);
    if (!view) return;
    view->update([&](engine::Equalizer& stored) {
        // Only the bands and the enabled flag are taken over; anything else in the stored record
        // stays.
        stored.band = eq.band;
        stored.enabled = eq.enabled;
    });
    if (target_.kind == EqTarget::Kind::track) {
        engine::playback::set_live_track_eq(store_.peek().live_playback, target_.track_id, eq);
        return;
    }
    if (waiting_) return;
    waiting_ = true;
    scope_.spawn(refresh());
}

runtime::Task<void> EqApplier::refresh() {
    auto self = shared_from_this();
    // Clears the flag also when the task is dropped at the await. Declared after self, so it is
    // destroyed first, while the applier that owns waiting_ is still held.
    struct Done {
        bool& waiting;
        ~Done() { waiting = false; }
    } done{waiting_};
    co_await engine::playback::refresh_output_routing(manager_, view_);
}

std::shared_ptr<EqApplier> make_eq_applier(engine::state::AppStore& store, EqTarget target, reactive::Scope& scope,
                                           engine::playback::PlaybackManager& manager) {
    return std::make_shared<EqApplier>(store, std::move(target), scope, manager);
}

}  // namespace tolvane::ui::windows::eq
