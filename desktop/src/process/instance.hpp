#pragma once
// One running copy per executable file and user. The first copy holds an exclusive `flock` on
// "instance-<hash>.lock" in the configuration folder and listens on 127.0.0.1 (port and a random
// token in "instance-<hash>.port", mode 0600); a later copy reads that file, hands its project
// path over ("Tolvane launch\n<token>\n<path>", answered "ok\n") and quits. The hash is FNV-1a
// over the executable's path, so a copy of the binary elsewhere runs beside the first.
//
// Start-up runs the check on the main thread before any window; the listener is one thread
// owned by the returned `SingleInstance`, which main keeps for the life of the process. Paths
// handed over wait in a process-wide channel until the main window takes its receiving end.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/mpsc.hpp"
#include "runtime/worker_thread.hpp"

namespace tolvane::instance {

inline constexpr std::string_view handover_header = "Tolvane launch\n";

// 16 lower-case hex digits of 64-bit FNV-1a over the bytes.
std::string executable_hash(std::string_view path_bytes);

struct InstanceFiles {
    std::filesystem::path lock;
    std::filesystem::path port;
};
InstanceFiles instance_files(const std::filesystem::path& config_folder, const std::filesystem::path& executable);

struct PortFile {
    std::uint16_t port = 0;
    std::string token;
    friend bool operator==(const PortFile&, const PortFile&) = default;
};
// "<port> <token>", trimmed; the port decimal 0 to 65535 with an optional "+".
std::optional<PortFile> parse_port_file(std::string_view text);

// A version-4 UUID from the system's random source, as 32 lower-case hex digits.
std::string make_token();

// What the listener makes of one message: nothing (no reply) when it is not valid UTF-8 or does
// not start with the header and token; else the accepted project path, if the rest is one (an
// absolute path ending in ".tvproject" or ".zrproject", any case, whatever it names).
std::optional<std::optional<std::string>> read_handover(std::string_view message, std::string_view token);
bool is_project_extension(const std::filesystem::path& path);

// An existing regular file (links followed), or anything at all named with a project extension,
// there or not: a folder, a FIFO, a link loop or a missing file called "x.tvproject" is meant as
// a show, so it is handed over and the running copy's open says that it is not a project file or
// is not there, rather than nothing happening. The first start takes its argument by the same rule.
bool names_a_project(const std::filesystem::path& path);

// The first argument that names_a_project, made absolute against the current folder.
std::optional<std::filesystem::path> path_to_hand_over(const std::vector<std::string>& arguments);

// The hand-over channel: the listener sends on a clone; the main window takes the receiver once.
runtime::mpsc::UnboundedSender<std::optional<std::string>> handover_sender();
std::optional<runtime::mpsc::Receiver<std::optional<std::string>>> take_handover_receiver();

// The first copy's lock and listener. Dropping it ends the listener and releases the lock.
class SingleInstance {
public:
    SingleInstance(int lock_fd, std::filesystem::path port_file,
                   runtime::mpsc::UnboundedSender<std::optional<std::string>> sender);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

private:
    void listen(const std::filesystem::path& port_file, runtime::mpsc::UnboundedSender<std::optional<std::string>> sender);

    int lock_fd_ = -1;
    int listener_fd_ = -1;
    int wake_fds_[2] = {-1, -1};
    runtime::WorkerThread thread_;
};

struct CheckContext {
    std::optional<std::filesystem::path> config_folder;  // none: the check is skipped
    std::optional<std::filesystem::path> executable;     // none: the check is skipped
    std::vector<std::string> arguments;                  // after the program name
    std::chrono::milliseconds give_up_after{2000};
    runtime::mpsc::UnboundedSender<std::optional<std::string>> sender = handover_sender();
};

struct CheckResult {
    bool quit = false;                          // the running copy took the launch
    std::unique_ptr<SingleInstance> instance;   // this is the first copy
};

// The production context: TOLVANE_MULTI_INSTANCE (any value) skips everything; the folder is the
// configuration folder, the executable /proc/self/exe.
std::optional<CheckContext> check_context_from_environment(int argc, char** argv);
CheckResult run_single_instance_check(CheckContext context);

}  // namespace tolvane::instance
