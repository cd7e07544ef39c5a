#pragma once
// Running one piece of blocking work on a thread of its own name ("export", "send", "bounce",
// "split") and waiting for it: the work may borrow the caller's data, since the caller waits.
// Call it from a worker of the blocking pool, never from the UI thread.
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "core/expected.hpp"
#include "runtime/worker_thread.hpp"

namespace tolvane::engine::exporting {

// The work's result; the system's text when no thread can start; `panic_text` (default
// "{name} failed unexpectedly") when the work threw.
template <class Work>
auto run_named_worker(std::string_view name, Work&& work, std::string_view panic_text = {})
    -> core::expected<decltype(work()), std::string> {
    using Result = decltype(work());
    std::optional<Result> result;
    bool threw = false;
    try {
        runtime::WorkerThread thread(name, [&] {
            try {
                result.emplace(work());
            } catch (...) {
                threw = true;
            }
        });
        thread.join();
    } catch (const std::system_error& error) {
        return core::unexpected(error.code().message());
    }
    if (threw || !result)
        return core::unexpected(panic_text.empty() ? fmt::format("{} failed unexpectedly", name) : std::string(panic_text));
    return std::move(*result);
}

}  // namespace tolvane::engine::exporting
