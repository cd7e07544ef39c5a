#include "runtime/worker_thread.hpp"

#if defined(__linux__)
#include <pthread.h>
#endif

#include <utility>

namespace runtime {

WorkerThread& WorkerThread::operator=(WorkerThread&& other) noexcept {
    if (this != &other) {
        join();
        thread_ = std::move(other.thread_);
    }
    return *this;
}

void WorkerThread::join() noexcept {
    // A body that destroys its own owner is a misuse: the self-join ends the program.
    if (thread_.joinable()) thread_.join();
}

void set_current_thread_name(std::string_view name) {
#if defined(__linux__)
    const std::string cut(name.substr(0, thread_name_limit));
    (void)pthread_setname_np(pthread_self(), cut.c_str());
#else
    (void)name;
#endif
}

}  // namespace runtime
