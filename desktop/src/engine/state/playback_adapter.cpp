/*
 * Joins the application store and the playback manager in both directions. ManagerPlayback turns a
 * request's cue id into the cue's present index, converts the request to the manager's types and
 * passes it on with a bundle of services. Through that bundle the manager reaches
 * StorePlaybackView, which reads the store's current state and writes through field updates. The
 * live playback table and the device status are the state both sides work on. The stop calls rely
 * on the caller holding the playback lock, which is the manager's own mutex.
 */
#include "engine/state/playback_adapter.hpp"

#include <algorithm>
#include <chrono>

#include "engine/playback/after_play_order.hpp"
#include "engine/playback/cue_play.hpp"
#include "engine/playback/cue_stop.hpp"
#include "engine/playback/live_table.hpp"
#include "engine/state/cue_list.hpp"
#include "engine/state/notifications.hpp"

namespace tolvane::engine::state {
namespace {

reactive::Lens<PlaybackDeviceStatus> device_status(AppStore& store) {
    return store.field(&GlobalStore::device_status, StoreField::device_status);
}

}  // namespace

// Returns a reference into the store, so a caller should not rely on it across a wait or a store
// write.
const std::vector<Cue>& StorePlaybackView::cues() const { return store_.cues().peek(); }

const std::vector<Output>& StorePlaybackView::outputs() const { return store_.peek().project.outputs; }

const settings::Settings& StorePlaybackView::settings() const { return store_.settings().peek(); }

bool StorePlaybackView::tag_active(const std::string& id) const {
    const auto& tags = store_.peek().project.tags;
    auto tag = std::find_if(tags.begin(), tags.end(), [&](const Tag& t) { return t.id == id; });
    // An id that no tag has counts as inactive.
    return tag != tags.end() && tag->active;
}

const playback::LivePlayback& StorePlaybackView::live_playback() const { return store_.peek().live_playback; }

void StorePlaybackView::write_live_playback(const std::function<void(playback::LivePlayback&)>& change) {
    store_.field(&GlobalStore::live_playback, StoreField::live_playback).update(change);
}

void StorePlaybackView::push_notification(std::uint8_t level, std::string text) {
    // Levels above 2 are folded into 2 before the cast, so 7 arrives as 2. The `state::` qualifier
    // is needed: the bare name would find this member instead of the free function.
    state::push_notification(store_, static_cast<NotificationLevel>(std::min<std::uint8_t>(level, 2)), std::move(text));
}

void StorePlaybackView::reorder_after_play(const std::string& cue_id, const playback::LiveCue& entry) {
    const auto& cues = store_.cues().peek();
    auto cue = std::find_if(cues.begin(), cues.end(), [&](const Cue& c) { return c.id == cue_id; });
    if (cue == cues.end()) return;
    auto order = playback::after_play_order(*cue, entry, wall_ms());
    // No order means nothing to change; returning here spares the store a write and its
    // notification.
    if (!order) return;
    // The iterator still gives the right index because nothing has touched the list since the
    // search. Only the tracks field is written.
    store_.cue(static_cast<std::size_t>(cue - cues.begin())).field(&Cue::tracks, cue_tracks_step).write(std::move(*order));
}

std::vector<playback::PresentDevice> StorePlaybackView::present_output_devices() const {
    std::vector<playback::PresentDevice> present;
    for (const auto& [kind, entries] : store_.peek().output_devices) {
        // The host kind goes with each id, so equal ids under two hosts remain distinct in the
        // flat list.
        for (const auto& entry : entries) present.push_back({std::string(host_kind_name(kind)), entry.id});
    }
    return present;
}

playback::OutputStatus StorePlaybackView::output_status(const std::string& output_id) const {
    const auto& outputs = store_.peek().device_status.outputs;
    auto it = outputs.find(output_id);
    // An output without a report yet gets a default status, and the lookup adds no entry to the
    // table.
    return it == outputs.end() ? playback::OutputStatus{} : it->second;
}

void StorePlaybackView::write_output_status(const std::string& output_id, const playback::OutputStatus& status) {
    device_status(store_).update([&](PlaybackDeviceStatus& s) { s.outputs[output_id] = status; });
}

playback::TrackFlags StorePlaybackView::track_flags(const std::string& cue_id, const std::string& track_id) const {
    const auto& tracks = store_.peek().device_status.tracks;
    // A pair of views avoids copying both ids; the map has to accept such a key in find.
    auto it = tracks.find(std::pair<std::string_view, std::string_view>(cue_id, track_id));
    return it == tracks.end() ? playback::TrackFlags{} : it->second;
}

void StorePlaybackView::write_track_flags(std::vector<playback::TrackFlagsWrite> changes) {
    // Without this, an empty batch would still run an update and notify for nothing.
    if (changes.empty()) return;
    // The whole batch is one update, so it notifies once and not per track. If a cue and track
    // pair occurs twice, the later flags win.
    device_status(store_).update([&](PlaybackDeviceStatus& s) {
        for (auto& change : changes) {
            s.tracks.insert_or_assign({std::move(change.cue_id), std::move(change.track_id)}, change.flags);
        }
    });
}

std::int64_t StorePlaybackView::wall_ms() const {
    auto since_epoch = store_.services().wall_clock().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
}

ManagerPlayback::ManagerPlayback(AppStore& store, playback::PlaybackManager& manager, ManagerWiring wiring)
    : view_(store), manager_(manager), wiring_(std::move(wiring)) {}

// Built anew for each call, but its pointers and its clock callback lead into this object, which
// must stay alive and in place for as long as an operation uses the bundle.
playback::PlaybackServices ManagerPlayback::services() {
    playback::PlaybackServices services;
    services.store = &view_;
    services.timecode = wiring_.timecode;
    services.timers = wiring_.timers;
    services.events = wiring_.events ? &*wiring_.events : nullptr;
    services.wall_ms = [view = &view_] { return view->wall_ms(); };
    return services;
}

namespace {

// The request's cue where it is now; none when the cue is gone.
std::optional<std::size_t> current_index(AppStore& store, std::size_t index, const std::string& cue_id) {
    // An empty id means the index is all there is, and it is passed on unchecked. Otherwise the id
    // decides: a cue requested at 4 and since moved to 5 gives 5.
    if (cue_id.empty()) return index;
    return cue_index_by_id(store, cue_id);
}

}  // namespace

runtime::Task<void> ManagerPlayback::schedule_cue_playback(AppStore& store, PlayRequest request) {
    const auto index = current_index(store, request.index, request.cue_id);
    if (!index) co_return;
    playback::PlayScope scope;
    scope.single_track = request.preview_track;
    if (request.fade_in) scope.fade_in_override = std::pair(request.fade_in->duration, request.fade_in->curve);
    scope.at_once = std::move(request.at_once);
    co_await playback::schedule_cue_playback(manager_, services(), scope, *index, request.position, request.mode);
}

runtime::Task<void> ManagerPlayback::stop_cue(AppStore& store, StopRequest request) {
    // The caller holds the playback lock: the cue's place now is the one to stop.
    const auto index = current_index(store, request.index, request.cue_id);
    if (!index) co_return;
    // An empty fade or curve is passed on as it is, unlike in stop_track, which fills in the
    // settings itself. The last argument has the opposite sense of update_store, hence the
    // negation.
    playback::stop_cue(manager_, services(), *index, playback::StopFade{request.fade, request.curve},
                       !request.update_store);
}

runtime::Task<void> ManagerPlayback::stop_all_cues(AppStore&, StopAllRequest request) {
    playback::stop_all_cues(manager_, services(), playback::StopFade{request.fade, std::nullopt},
                            request.include_locked, std::nullopt);
    // Nothing here waits; this statement is what makes the function a coroutine, as its Task
    // return type needs.
    co_return;
}

runtime::Task<void> ManagerPlayback::stop_track(AppStore& store, TrackStopRequest request) {
    const auto& settings = store.settings().peek();
    // Only a missing fade falls back to the setting; an explicit fade of zero is kept.
    const core::Duration fade = request.fade.value_or(settings.stop_fade_out_time);
    const FadeCurve curve = request.curve.value_or(settings.stop_fade_curve);
    const std::string keys[] = {playback::previous_iteration_key(request.track_id), request.track_id};
    const auto& live = store.peek().live_playback;
    const auto cue = live.live_cues.find(request.cue_id);
    // Dereferences `cue`, so it may run only after the end test in the next condition, whose short
    // circuit ensures that order.
    const auto has_key = [&](const std::string& key) { return cue->second.tracks.contains(key); };
    // A track with neither key in the table returns here, before the write below could notify
    // anyone.
    if (cue == live.live_cues.end() || std::none_of(std::begin(keys), std::end(keys), has_key)) co_return;
    std::vector<std::shared_ptr<playback::TrackState>> sounding;
    // The rows leave the table in one update, while the track states are collected in `sounding`
    // and faded out only after it.
    view_.write_live_playback([&](playback::LivePlayback& table) {
        auto& entry = table.live_cues.at(request.cue_id);
        for (const std::string& key : keys) {
            // The extracted node keeps the row alive outside the table, so its kind and shared
            // state can still be read below.
            auto row = entry.tracks.extract(key);
            if (!row) continue;
            // A row of another kind has nothing to fade; it just leaves the table.
            if (row.mapped().kind == playback::LiveTrackKind::Sounding && row.mapped().shared) {
                sounding.push_back(row.mapped().shared);
            }
            // The key may be mapped to another cue that plays the same track, and that mapping
            // must survive.
            if (const auto owner = table.track_cues.find(key);
                owner != table.track_cues.end() && owner->second == request.cue_id) {
                table.track_cues.erase(owner);
            }
            if (const auto timer = table.timer_tasks.find(key); timer != table.timer_tasks.end()) {
                // Aborted before it is erased, so the timer cannot act later on a row that is
                // gone. An empty handle is simply removed.
                if (timer->second) timer->second->abort();
                table.timer_tasks.erase(timer);
            }
        }
    });
    // A preview left without rows is ended by the cue manager's next pass, like any cue whose
    // tracks are all over.
    for (const auto& track : sounding) playback::stop_track_everywhere(manager_, track, fade, curve);
}

}  // namespace tolvane::engine::state
