#include "reactive/graph.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace reactive {

namespace {
thread_local Observer* t_observer = nullptr;

template <class T>
void erase_one(std::vector<T*>& v, T* x) {
    auto it = std::find(v.begin(), v.end(), x);
    if (it != v.end()) {
        *it = v.back();
        v.pop_back();
    }
}
}  // namespace

Observer* current_observer() noexcept { return t_observer; }

Observer::Scoped::Scoped(Observer* o) : previous(std::exchange(t_observer, o)) {}
Observer::Scoped::~Scoped() { t_observer = previous; }

Source::~Source() {
    for (Observer* o : observers_) erase_one(o->sources_, this);
}

void Source::track() {
    Observer* o = t_observer;
    if (!o) return;
    if (std::find(o->sources_.begin(), o->sources_.end(), this) != o->sources_.end()) return;
    o->sources_.push_back(this);
    observers_.push_back(o);
}

void Source::notify() {
    // A subscriber may unsubscribe others (or itself) while we go through the list: work on a
    // copy and skip those that are gone by the time their turn comes.
    const std::vector<Observer*> targets = observers_;
    for (Observer* o : targets)
        if (std::find(observers_.begin(), observers_.end(), o) != observers_.end()) o->on_source_changed();
}

void notify_once(const std::vector<Source*>& sources) {
    if (sources.size() == 1) {
        sources.front()->notify();
        return;
    }
    // As in notify(): a subscriber may unsubscribe others meanwhile, so each is looked up in
    // its source's list when its turn comes.
    std::vector<std::pair<Source*, Observer*>> targets;
    for (Source* s : sources)
        for (Observer* o : s->observers_) targets.emplace_back(s, o);
    std::unordered_set<Observer*> told;
    for (const auto& [s, o] : targets) {
        if (told.contains(o)) continue;
        if (std::find(s->observers_.begin(), s->observers_.end(), o) == s->observers_.end()) continue;
        told.insert(o);
        o->on_source_changed();
    }
}

Observer::~Observer() { clear_sources(); }

void Observer::clear_sources() {
    for (Source* s : sources_) erase_one(s->observers_, this);
    sources_.clear();
}

}  // namespace reactive
