#include "process/panic_hook.hpp"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <string>

#include "core/log.hpp"
#include "engine/user_folders.hpp"
#include "process/utc_text.hpp"

namespace tolvane {

namespace {

constexpr const char* panic_hook_log_target = "Tolvane";
constexpr std::array fatal_signals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Everything the crash path needs is prepared at installation, so that writing the record from a
// signal handler needs no allocation: the log folder's path, the handlers kept from before and a
// stack to run on when the crash is a stack overflow.
struct PanicState {
    char log_folder[4096] = {};
    std::terminate_handler kept_terminate = nullptr;
    std::array<struct sigaction, fatal_signals.size()> kept_actions{};
    std::atomic<bool> recorded{false};
    alignas(16) std::array<char, 64 * 1024> signal_stack{};
};
PanicState panic_state;

void write_text(int fd, const char* text, std::size_t length) noexcept {
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

void write_text(int fd, const char* text) noexcept { write_text(fd, text, std::strlen(text)); }

// The record itself: async-signal-safe apart from backtrace(), whose library is loaded at
// installation so that it does not allocate here.
void write_panic_record(const char* description) noexcept {
    if (panic_state.log_folder[0] == '\0') return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto stamp = utc_stamp_text(now.tv_sec, static_cast<std::uint32_t>(now.tv_nsec / 1000));
    const auto date = utc_date_text(now.tv_sec);

    char path[sizeof(panic_state.log_folder) + 32];
    std::size_t at = 0;
    const auto append = [&](const char* part) {
        for (; *part != '\0' && at + 1 < sizeof(path); ++part) path[at++] = *part;
    };
    append(panic_state.log_folder);
    append("/tolvane.");
    append(date.text);
    append(".log");
    path[at] = '\0';

    // The same refusals as the log's own open (core::open_regular_file, which allocates): a pipe
    // in the file's place must not hold a dying desk, nor a device take its record.
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return;
    }
    write_text(fd, stamp.text);
    write_text(fd, " PANIC ");
    write_text(fd, description);
    write_text(fd, "\n");
    void* frames[64];
    const int count = ::backtrace(frames, static_cast<int>(std::size(frames)));
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
}

std::string describe_uncaught_exception() {
    const auto current = std::current_exception();
    if (!current) return "terminate called without an active exception";
    std::string type = "an unknown type";
    if (const std::type_info* info = abi::__cxa_current_exception_type()) {
        int status = 0;
        std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(info->name(), nullptr, nullptr, &status),
                                                         std::free);
        type = status == 0 && demangled ? demangled.get() : info->name();
    }
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        return "uncaught exception of type " + type + ": " + e.what();
    } catch (...) {
        return "uncaught exception of type " + type;
    }
}

[[noreturn]] void on_terminate() {
    const std::string description = describe_uncaught_exception();
    TLOG_ERROR(panic_hook_log_target, "{}", description);
    if (!panic_state.recorded.exchange(true)) write_panic_record(description.c_str());
    if (panic_state.kept_terminate != nullptr) panic_state.kept_terminate();
    std::abort();
}

const char* signal_description(int signal) noexcept {
    switch (signal) {
        case SIGSEGV: return "fatal signal SIGSEGV (invalid memory access)";
        case SIGBUS: return "fatal signal SIGBUS (bus error)";
        case SIGILL: return "fatal signal SIGILL (illegal instruction)";
        case SIGFPE: return "fatal signal SIGFPE (arithmetic fault)";
        case SIGABRT: return "fatal signal SIGABRT (abort)";
        default: return "fatal signal";
    }
}

void on_fatal_signal(int signal, siginfo_t* info, void*) {
    const int saved_errno = errno;
    if (!panic_state.recorded.exchange(true)) write_panic_record(signal_description(signal));
    for (std::size_t i = 0; i < fatal_signals.size(); ++i) {
        if (fatal_signals[i] == signal) ::sigaction(signal, &panic_state.kept_actions[i], nullptr);
    }
    errno = saved_errno;
    // A fault repeats when the handler returns and then reaches the kept handler with its real
    // details; a signal that was sent (raise, kill, abort) has to be sent again.
    if (info == nullptr || info->si_code <= 0) ::raise(signal);
}

}  // namespace

void install_panic_hook() {
    if (const auto folder = engine::config_subdir("logs")) {
        const std::string& text = folder->native();
        if (text.size() < sizeof(panic_state.log_folder)) {
            std::memcpy(panic_state.log_folder, text.c_str(), text.size() + 1);
        }
    }
    // Loads the unwinder now: its first use allocates.
    void* frames[1];
    (void)::backtrace(frames, 1);

    panic_state.kept_terminate = std::set_terminate(on_terminate);

    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        stack_t stack{};
        stack.ss_sp = panic_state.signal_stack.data();
        stack.ss_size = panic_state.signal_stack.size();
        ::sigaltstack(&stack, nullptr);
    }
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < fatal_signals.size(); ++i) {
        ::sigaction(fatal_signals[i], &action, &panic_state.kept_actions[i]);
    }
}

}  // namespace tolvane
