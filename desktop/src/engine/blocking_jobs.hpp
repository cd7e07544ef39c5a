#pragma once
// Blocking jobs: steps that may block for long (file-system queries on network shares or
// sleeping disks) run on the runtime's blocking pool while the calling task waits suspended, so
// its thread (usually the UI thread) goes on with other tasks.
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>

#include "runtime/blocking_pool.hpp"
#include "runtime/executor.hpp"
#include "runtime/task.hpp"

namespace tolvane::engine {

// Runs `job` on the blocking pool of the current task's executor and yields its value, or none
// when the job threw or the pool shut down before running it (the failure itself is dropped).
// The job must own everything it uses and touch no store. Call it from a task whose executor has
// a blocking pool (UiExecutor::set_blocking_pool); without one it throws std::logic_error. When
// the awaiting task is dropped, the job still runs to its end and its value is dropped.
template <class F>
runtime::Task<std::optional<runtime::blocking_value_t<F>>> run_blocking(F job) {
    // Looked up on the first step, inside the awaiting task.
    runtime::BlockingPool* pool = runtime::UiExecutor::current().blocking_pool();
    if (!pool) throw std::logic_error("run_blocking: the executor has no blocking pool");
    co_return co_await runtime::run_blocking(*pool, std::move(job));
}

// Frees `value` on the blocking pool of the current task's executor, or here when it has none:
// a large show takes milliseconds to free, which the UI thread need not wait for. `value` must
// own everything it holds and share nothing with the store.
template <class T>
void release_in_background(T value) {
    runtime::BlockingPool* pool = runtime::UiExecutor::current().blocking_pool();
    if (!pool) return;
    pool->submit([held = std::move(value)]() mutable { T gone = std::move(held); });
}

using PathSet = std::unordered_set<std::string>;

// Whether `path` names an existing regular file (following symbolic links); a failure of any
// kind counts as no. The presence test of missing_files, for callers that keep their own
// batches. Blocking.
bool is_regular_file_at(const std::string& path) noexcept;

// The paths of `paths` that do not name an existing regular file (following symbolic links): a
// missing file or folder, a directory, a dangling link, no access or an invalid name all count
// as missing. Never fails. Blocking: run it through run_blocking.
PathSet missing_files(PathSet paths);

}  // namespace tolvane::engine
