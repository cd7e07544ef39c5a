#pragma once
// WorkerThread: a named thread with exactly one owner, who ends it. The owner first asks the body
// to quit (usually by dropping its end of the channel the body receives on, see
// runtime/thread_recv.hpp), then joins; the destructor joins too, so a worker never outlives
// the objects its owner lent it. Never detached.
//
// The name is cut to Linux's 15 bytes ("audio-feeder 12", "settings-writer"); it shows in
// debuggers, `top -H` and crash records. Where threads do not exist (WebAssembly) nothing here is
// used.
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>

namespace runtime {

// The longest thread name Linux keeps (16 bytes with the terminating zero).
inline constexpr std::size_t thread_name_limit = 15;

// Names the calling thread (cut to thread_name_limit bytes).
void set_current_thread_name(std::string_view name);

class WorkerThread {
public:
    WorkerThread() = default;
    // Starts `body` (a callable, which may be move-only) on a new thread named `name`; throws
    // std::system_error when no thread can start.
    template <class Body>
    WorkerThread(std::string_view name, Body body)
        : thread_([name = std::string(name), body = std::move(body)]() mutable {
              set_current_thread_name(name);
              body();
          }) {}
    WorkerThread(WorkerThread&&) noexcept = default;
    // Joins the thread it held before taking the other's.
    WorkerThread& operator=(WorkerThread&& other) noexcept;
    ~WorkerThread() { join(); }

    // Waits for the body to return; does nothing when there is no thread or it was joined.
    void join() noexcept;
    bool joinable() const noexcept { return thread_.joinable(); }

private:
    std::thread thread_;
};

}  // namespace runtime
