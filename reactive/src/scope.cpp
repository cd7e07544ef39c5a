#include "reactive/scope.hpp"

#include <algorithm>

#include "reactive/hooks.hpp"

namespace reactive {

namespace {
thread_local Scope* t_scope = nullptr;
thread_local Scope::Mode t_mode = Scope::Mode::None;
}  // namespace

Scope::Current::Current(Scope* s, Mode m) : previous_scope(t_scope), previous_mode(t_mode) {
    t_scope = s;
    t_mode = m;
}
Scope::Current::~Current() {
    t_scope = previous_scope;
    t_mode = previous_mode;
}

// A render or handler entered on this thread wins over the task it may be nested in: the task's
// own steps run from the executor, where no scope was entered.
Scope* Scope::current() noexcept {
    if (t_scope) return t_scope;
    return dynamic_cast<Scope*>(runtime::current_task_owner());
}
Scope::Mode Scope::current_mode() noexcept {
    if (t_scope) return t_mode;
    return dynamic_cast<Scope*>(runtime::current_task_owner()) ? Mode::Task : Mode::None;
}

Scope::Scope(runtime::UiExecutor& executor) : Scope(executor, nullptr) {}
Scope::Scope(runtime::UiExecutor& executor, Scope* parent) : executor_(&executor), parent_(parent) {}

Scope::~Scope() {
    render_observer_.clear_sources();
    while (!children_.empty()) children_.pop_back();
    tasks_.clear();  // aborts what still runs
    while (!hooks_.empty()) hooks_.pop_back();
    contexts_.clear();
}

Scope& Scope::create_child() {
    children_.push_back(std::unique_ptr<Scope>(new Scope(*executor_, this)));
    return *children_.back();
}

void Scope::remove_child(Scope& child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](auto& c) { return c.get() == &child; });
    if (it == children_.end()) return;
    auto owned = std::move(*it);
    children_.erase(it);
    owned.reset();
}

void Scope::mark_dirty() {
    if (dirty_) return;
    dirty_ = true;
    Scope* root = this;
    while (root->parent_) root = root->parent_;
    if (root->dirty_handler_) root->dirty_handler_(*this);
}

void Scope::set_dirty_handler(std::function<void(Scope&)> handler) { dirty_handler_ = std::move(handler); }

TaskId Scope::spawn(runtime::Task<void> task) {
    // An entry without a handle belongs to a task whose first step is still running (it may be
    // the one spawning now): only entries of finished tasks go.
    std::erase_if(tasks_, [](auto& entry) { return entry.second.valid() && entry.second.is_finished(); });
    const TaskId id = ++next_task_;
    // The id is known before the task starts; a task that cancels itself by id during its first
    // step removes the entry, and the handle dropped below then aborts it.
    tasks_.emplace(id, runtime::JoinHandle<void>{});
    // The first step runs inside this call; clear the caller's scope and observer so that the
    // task sees itself as a task of this scope and its reads subscribe nothing.
    Current current(nullptr, Mode::None);
    auto handle = untracked([&] { return executor_->spawn_now(std::move(task), this); });
    if (auto it = tasks_.find(id); it != tasks_.end()) it->second = std::move(handle);
    return id;
}

void Scope::cancel_task(TaskId id) {
    auto it = tasks_.find(id);
    if (it == tasks_.end()) return;
    auto handle = std::move(it->second);
    tasks_.erase(it);
    handle.abort();
}

std::size_t Scope::running_task_count() const {
    return static_cast<std::size_t>(
        std::count_if(tasks_.begin(), tasks_.end(), [](auto& e) { return e.second.valid() && !e.second.is_finished(); }));
}

void Scope::throw_hook_order(const std::type_info& wanted, const std::type_info& found) {
    throw std::logic_error(std::string("reactive: hooks called in a different order than in the first render (") +
                           wanted.name() + " where " + found.name() + " was)");
}

Scope& current_scope() {
    Scope* s = Scope::current();
    if (!s) throw std::logic_error("reactive: hook called outside of a scope");
    return *s;
}

std::string missing_context_message(const std::type_info& type) {
    return std::string("Could not find context ") + type.name();
}

}  // namespace reactive
