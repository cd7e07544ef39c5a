/*
 * Opens each audio device on a thread of its own, since a driver's open call may hang and cannot
 * be cancelled. The thread answers through a oneshot channel, which the pass awaits with a
 * time-out. An open that is not done in time waits in the registry's `pending` map for the next
 * pass, and after open_give_up_after it moves to `hung`, where a late multiplex can still be
 * picked up. A finished multiplex is put into the manager's map under its lock; one that is not
 * needed is handed to the background.
 */
#include "engine/playback/device_open.hpp"

#include <pthread.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "core/log.hpp"
#include "engine/playback/playback_manager.hpp"
#include "engine/playback/playback_services.hpp"
#include "runtime/executor.hpp"
#include "runtime/select.hpp"

namespace tolvane::engine::playback {

using core::log::kv;

namespace {

constexpr std::size_t thread_stack_bytes = 2 * 1024 * 1024;

// Takes over the body that spawn_detached_thread allocated and destroys it, with all it captured,
// when the thread ends.
void* run_thread_body(void* arg) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    (*body)();
    return nullptr;
}

runtime::TimePoint now() { return runtime::UiExecutor::current().clock().now(); }

}  // namespace

// Nothing can join the thread, so the body must own whatever it uses. False means that no thread
// was started.
bool spawn_detached_thread(const char* name, std::function<void()> body) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, thread_stack_bytes);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, run_thread_body, owned.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) return false;  // `owned` releases the body (and what it holds) here
    // The thread owns the body by now and may already have deleted it; this only forgets the
    // pointer.
    owned.release();
    if (name) pthread_setname_np(thread, name);
    return true;
}

// The returned opener keeps its own copies of both arguments. A link device without a link opener
// gives null, which counts as a failed open.
DeviceOpener host_device_opener(AudioEnvironment env, DeviceOpener link_opener) {
    return [env = std::move(env), link_opener = std::move(link_opener)](
               const std::string& host, const std::string& device, std::uint32_t buffer,
               std::uint32_t rate) -> DeviceOpenReply {
        if (host == "Orrin Link") return link_opener ? link_opener(host, device, buffer, rate) : nullptr;
        return create_audio_multiplex(env, host, device, buffer, rate);
    };
}

void drop_open_replies_in_background(std::vector<std::unique_ptr<DeviceOpenReceiver>> replies,
                                     const ThreadSpawner& spawn) {
    if (replies.empty()) return;
    // std::function needs a callable that can be copied, which a vector of unique pointers is not,
    // hence the shared pointer. Clearing destroys the receivers with any multiplex that arrived
    // unread; if no thread starts, that happens on the caller's thread.
    auto shared = std::make_shared<std::vector<std::unique_ptr<DeviceOpenReceiver>>>(std::move(replies));
    if (!spawn(nullptr, [shared] { shared->clear(); })) {
        TLOG_ERROR(manager_log_target, "failed to spawn thread");
        shared->clear();
    }
}

namespace {

// Failed means the opener answered with null, ThreadDied that the sender went away without an
// answer, and TimedOut that neither has happened yet.
enum class OutcomeKind { Opened, Failed, ThreadDied, TimedOut };

struct OpenOutcome {
    std::string key;
    OutcomeKind kind = OutcomeKind::Failed;
    DeviceOpenReply multiplex;
    PendingOpen pending;  // TimedOut: handed back
};

// Reads a reply in layers: no outer value is a time-out, an empty value inside it a sender that is
// gone, and a null multiplex inside that a failed open. On a time-out the receiver is handed back,
// so that a later pass can go on waiting for the same open.
runtime::Task<OpenOutcome> wait_for_device_open(std::string key, runtime::Duration timeout, PendingOpen pending) {
    OpenOutcome out;
    out.key = std::move(key);
    auto reply = co_await runtime::timeout(timeout, pending.reply->recv());
    if (!reply) {
        // Only now the deadline counts: a reply that came meanwhile wins.
        bool closed = false;
        if (auto late = pending.reply->try_recv(&closed)) {
            reply = std::move(late);
        } else if (!closed) {
            out.kind = OutcomeKind::TimedOut;
            out.pending = std::move(pending);
            co_return out;
        } else {
            // Gives a closed channel the form that `recv` gives it, so that the check below turns
            // it into ThreadDied.
            reply = std::optional<DeviceOpenReply>{};
        }
    }
    if (!*reply) {
        out.kind = OutcomeKind::ThreadDied;
    } else if (!**reply) {
        out.kind = OutcomeKind::Failed;
    } else {
        out.kind = OutcomeKind::Opened;
        out.multiplex = std::move(**reply);
    }
    co_return out;
}

using LateMultiplexes = std::vector<std::pair<std::string, DeviceOpenReply>>;

// True while the open is still out. Once it has answered or its sender is gone, the receiver is
// spent and the caller erases it; a multiplex that came goes to `late` or is dropped.
bool keep_hung_open(const std::set<std::string, std::less<>>& present, const std::string& key, LateMultiplexes& late,
                    DeviceOpenReceiver& reply) {
    bool closed = false;
    auto value = reply.try_recv(&closed);
    if (!value) return !closed;
    if (!*value) return false;
    // Several attempts for one device may return in the same pass. The first is kept, since a key
    // has room for one multiplex.
    const bool taken = std::any_of(late.begin(), late.end(), [&](const auto& p) { return p.first == key; });
    if (present.contains(key) && !taken) {
        late.emplace_back(key, std::move(*value));
    } else {
        std::vector<std::unique_ptr<AudioMultiplex>> drop;
        drop.push_back(std::move(*value));
        drop_multiplex_in_background(std::move(drop));
    }
    return false;
}

// The body of one device-open thread. Made outside the coroutine: g++ 12 mis-moves init-captures
// of a coroutine's locals.
std::function<void()> device_open_body(const DeviceOpener& opener, const OpeningInputs::Wanted& wanted,
                                       const OpeningInputs& inputs, runtime::oneshot::Sender<DeviceOpenReply> reply) {
    auto sender = std::make_shared<runtime::oneshot::Sender<DeviceOpenReply>>(std::move(reply));
    // The values are copied because the open may return long after the pass and its inputs are
    // gone.
    return [sender, opener, host = wanted.host, device = wanted.device, buffer = inputs.buffer_size,
            rate = inputs.preferred_rate] {
        auto multiplex = opener(host, device, buffer, rate);
        // A receiver that gave up hands the value back: it is destroyed here, on this thread.
        sender->send(std::move(multiplex));
    };
}

}  // namespace

// Runs in a fixed order: sort out earlier opens, start new ones, await them all, install the
// results. The caller must not hold the manager's lock, which is taken here for each multiplex
// installed.
runtime::Task<void> open_missing_devices(PlaybackManager& manager, PlaybackStore& store, const OpeningContext& context,
                                         const OpeningInputs& inputs, std::set<std::string, std::less<>>& open_devices) {
    DeviceOpenRegistry& registry = *context.registry;
    std::map<std::string, PendingOpen, std::less<>> taken;
    {
        std::lock_guard lock(registry.pending_mutex);
        // The map is emptied in one step, so the mutex is not held during the waits. Opens that
        // are still unfinished are put back at the end.
        taken.swap(registry.pending);
    }
    LateMultiplexes late;
    std::set<std::string, std::less<>> started_this_pass;
    {
        // This scope ends before the first await, so the mutex is not held while the coroutine is
        // suspended.
        std::lock_guard lock(registry.hung_mutex);
        for (auto it = registry.hung.begin(); it != registry.hung.end();) {
            auto& list = it->second;
            std::erase_if(list, [&](const auto& reply) { return !keep_hung_open(inputs.present, it->first, late, *reply); });
            if (list.empty()) {
                it = registry.hung.erase(it);
            } else if (!inputs.present.contains(it->first)) {
                // A device that has gone loses its record, so that it starts with no hung opens
                // when it comes back.
                drop_open_replies_in_background(std::move(list), context.spawn);
                it = registry.hung.erase(it);
            } else {
                ++it;
            }
        }

        const runtime::TimePoint at = now();
        for (auto it = taken.begin(); it != taken.end();) {
            const bool present = inputs.present.contains(it->first);
            // `started` stays with the open when it is put back, so the age grows from pass to
            // pass although each pass waits only for its own time-out.
            const auto age = at > it->second.started ? at - it->second.started : runtime::Duration{};
            if (present && age < open_give_up_after) {
                ++it;
                continue;
            }
            TLOG_ERROR(manager_log_target, "audio device open never returned; starting over", kv("multiplex", it->first));
            if (present) {
                auto& list = registry.hung[it->first];
                list.push_back(std::move(it->second.reply));
                if (list.size() >= most_hung_opens) {
                    TLOG_ERROR(manager_log_target,
                               "audio device keeps hanging on open; no new attempts until it returns or is replugged",
                               kv("multiplex", it->first));
                }
            } else {
                std::vector<std::unique_ptr<DeviceOpenReceiver>> one;
                one.push_back(std::move(it->second.reply));
                drop_open_replies_in_background(std::move(one), context.spawn);
            }
            // With the old entry gone, the loop below can start a fresh attempt for a present,
            // wanted device in this same pass.
            it = taken.erase(it);
        }

        for (const auto& [key, wanted] : inputs.wanted) {
            if (open_devices.contains(key) || !inputs.present.contains(key) || taken.contains(key)) continue;
            if (std::any_of(late.begin(), late.end(), [&](const auto& p) { return p.first == key; })) continue;
            // Each hung open ties up a thread that cannot be ended, so their number per device is
            // limited.
            if (const auto hung = registry.hung.find(key); hung != registry.hung.end() && hung->second.size() >= most_hung_opens) {
                continue;
            }
            auto [tx, rx] = runtime::oneshot::channel<DeviceOpenReply>();
            if (!context.spawn("device-open", device_open_body(context.opener, wanted, inputs, std::move(tx)))) {
                TLOG_ERROR(manager_log_target, "failed to spawn device-open thread", kv("multiplex", key));
            }
            // Entered even when no thread was started: the sender was destroyed with the body, so
            // the wait finds a closed channel and ends as ThreadDied.
            taken.emplace(key, PendingOpen{at, std::make_unique<DeviceOpenReceiver>(std::move(rx))});
            started_this_pass.insert(key);
        }
    }

    // Every open at once, each bounded by the time-out.
    std::vector<runtime::JoinHandle<OpenOutcome>> waits;
    for (auto& [key, pending] : taken) {
        waits.push_back(runtime::UiExecutor::current().spawn(
            wait_for_device_open(key, inputs.open_timeout, std::move(pending))));
    }
    std::vector<OpenOutcome> outcomes;
    // The waits run side by side, so three hanging devices cost the pass about one time-out, not
    // three.
    for (auto& wait : waits) {
        if (auto outcome = co_await wait) outcomes.push_back(std::move(*outcome));
    }
    for (auto& [key, multiplex] : late) {
        OpenOutcome outcome;
        outcome.key = key;
        outcome.kind = OutcomeKind::Opened;
        outcome.multiplex = std::move(multiplex);
        outcomes.push_back(std::move(outcome));
    }

    for (auto& outcome : outcomes) {
        switch (outcome.kind) {
            case OutcomeKind::TimedOut: {
                // Logged in the pass that started the open, not again in each later pass that
                // still waits for it.
                if (started_this_pass.contains(outcome.key)) {
                    TLOG_ERROR(manager_log_target, "audio device open timed out; still waiting for it",
                               kv("multiplex", outcome.key));
                }
                std::lock_guard lock(registry.pending_mutex);
                registry.pending[outcome.key] = std::move(outcome.pending);
                break;
            }
            case OutcomeKind::ThreadDied:
                TLOG_ERROR(manager_log_target, "audio device open thread panicked", kv("multiplex", outcome.key));
                break;
            // Nothing is kept of a failed open, so the next pass tries again if the device is
            // still wanted and present.
            case OutcomeKind::Failed: break;
            case OutcomeKind::Opened: {
                const auto wanted = inputs.wanted.find(outcome.key);
                // An open may outlive the wish for its device. A hung open and a newer one may
                // also both return in one pass; the first is installed and the second retired.
                if (wanted == inputs.wanted.end() || open_devices.contains(outcome.key)) {
                    std::vector<std::unique_ptr<AudioMultiplex>> drop;
                    drop.push_back(std::move(outcome.multiplex));
                    manager.retire(std::move(drop));
                    break;
                }
                TLOG_INFO(manager_log_target, "audio multiplex started", kv("multiplex", outcome.key));
                if (outcome.multiplex->rejected_buffer_size) {
                    store.push_notification(1, fmt::format("{}", fmt::join(wanted->second.output_names, ", ")) +
                                                   ": device does not support buffer size " +
                                                   std::to_string(*outcome.multiplex->rejected_buffer_size) +
                                                   ", using the driver default");
                }
                auto guard = co_await manager.lock();
                // Forgets what was delivered to an earlier multiplex under this key, so that the
                // new one is not taken as already served.
                manager.delivered_routing.erase(outcome.key);
                auto& slot = manager.multiplexes[outcome.key];
                // A new key gets an empty slot. A filled one is possible because the lock was free
                // during the waits; its multiplex is retired before the new one takes its place.
                if (slot) {
                    std::vector<std::unique_ptr<AudioMultiplex>> drop;
                    drop.push_back(std::move(slot));
                    manager.retire(std::move(drop));
                }
                slot = std::move(outcome.multiplex);
                guard.unlock();
                open_devices.insert(outcome.key);
                break;
            }
        }
    }
}

}  // namespace tolvane::engine::playback
