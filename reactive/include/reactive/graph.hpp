#pragma once
// The dependency graph under signals, memos, effects, stores and scope renders. Everything here
// lives on one thread (the UI thread); nothing is locked.
//
// A Source is something that can be read (a signal, a memo, one path of a store). An Observer
// is something that reads and must hear about changes (a memo's computation, an effect, a scope's
// render). While an observer runs through track_in(), every Source::track() call subscribes it;
// Source::notify() then calls on_source_changed() of each subscriber. An observer's previous
// subscriptions are dropped when it runs again, so it always depends on what it read last time.
#include <utility>
#include <vector>

namespace reactive {

class Observer;

class Source {
public:
    Source() = default;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    ~Source();

    // Subscribes the current observer, if any.
    void track();
    // Tells every subscriber that the value changed.
    void notify();
    bool has_observers() const noexcept { return !observers_.empty(); }

private:
    friend class Observer;
    friend void notify_once(const std::vector<Source*>& sources);
    std::vector<Observer*> observers_;
};

// Tells each subscriber of any of `sources` once, in the order of the sources: one change to
// several parts of a store recomputes a memo that read two of them once, not twice.
void notify_once(const std::vector<Source*>& sources);

class Observer {
public:
    Observer() = default;
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;
    virtual ~Observer();

    // Runs `f` with this observer current, after dropping the previous subscriptions.
    template <class F>
    decltype(auto) track_in(F&& f) {
        clear_sources();
        Scoped scoped(this);
        return std::forward<F>(f)();
    }
    void clear_sources();

    // Makes `o` (or nobody) the current observer for its lifetime.
    struct Scoped {
        explicit Scoped(Observer* o);
        ~Scoped();
        Scoped(const Scoped&) = delete;
        Observer* previous;
    };

protected:
    virtual void on_source_changed() = 0;

private:
    friend class Source;
    friend void notify_once(const std::vector<Source*>& sources);
    std::vector<Source*> sources_;
};

// The observer whose reads are being tracked on this thread, or null.
Observer* current_observer() noexcept;

// Runs `f` without tracking: reads inside subscribe nothing.
template <class F>
decltype(auto) untracked(F&& f) {
    Observer::Scoped scoped(nullptr);
    return std::forward<F>(f)();
}

}  // namespace reactive
