/*
 * Decides at start-up whether this process becomes the first copy or passes its launch to one
 * already running. The file lock decides the role; the port file only tells later copies where to
 * connect and which token to present. The first copy's listener thread checks each message and
 * sends the result into a process-wide channel, while a later copy retries until it is answered or
 * its time runs out. Where the folder, the lock file or locking itself is unavailable, the program
 * starts without the single-instance rule. The lock must be held before the port file is removed
 * or written, since both copies use the same file names.
 */
#include "process/instance.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/unique_fd.hpp"
#include "core/atomic_write.hpp"
#include "core/log.hpp"
#include "core/read_regular_file.hpp"
#include "core/record_id.hpp"
#include "core/utf8.hpp"
#include "engine/user_folders.hpp"

namespace tolvane::instance {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr std::string_view instance_log_target = "Tolvane::instance";
constexpr std::size_t max_message = 65'536;

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

std::string_view trim(std::string_view text) {
    constexpr std::string_view space = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Waits for `events` on `fd` until `deadline`; false on time-out.
bool wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // Worked out again on each round, so interruptions by signals don't extend the wait. The
        // cast drops fractions: 0.4 ms left counts as 0 and times out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        // Also true when poll reports an error or a hang-up; the caller's next socket call finds
        // out which.
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

// Reads until the peer closes, at most `limit` bytes, before `deadline`; none on error/time-out.
std::optional<std::string> read_to_end(int fd, std::size_t limit, Clock::time_point deadline) {
    std::string out;
    char buffer[4096];
    for (;;) {
        if (!wait_for(fd, POLLIN, deadline)) return std::nullopt;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return out;
        // Bytes past `limit` are dropped: with a limit of 16 and 10 bytes held, a read of 20 adds
        // 6 and ends the loop. The result is then a prefix of what was sent, not an error.
        out.append(buffer, std::min(static_cast<std::size_t>(n), limit - out.size()));
        if (out.size() >= limit) return out;
    }
}

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a peer that has gone away into an error return; without it SIGPIPE
        // would end the process by default. A short send is normal, so the loop goes on with the
        // rest.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The running copy's port file holds one number.
constexpr std::size_t max_port_file_size = 4096;

std::optional<std::string> read_file(const fs::path& path) {
    auto text = core::read_regular_file(path, max_port_file_size);
    if (!text) return std::nullopt;
    return std::move(*text);
}

// Holds both ends of the channel from first use, so launches handed over before the receiver is
// taken wait in it. `mutex` guards the two members, not the traffic through the channel.
struct HandoverChannel {
    std::mutex mutex;
    runtime::mpsc::UnboundedSender<std::optional<std::string>> sender;
    std::optional<runtime::mpsc::Receiver<std::optional<std::string>>> receiver;
    HandoverChannel() {
        auto [tx, rx] = runtime::mpsc::unbounded_channel<std::optional<std::string>>();
        sender = std::move(tx);
        receiver = std::move(rx);
    }
};

HandoverChannel& channel() {
    // Built on first call, which C++ makes safe between threads.
    static HandoverChannel instance;
    return instance;
}

// One attempt of a later copy; true when the running copy answered "ok\n".
bool try_hand_over(const fs::path& port_file, const std::string& path_text) {
    // Read afresh on each attempt, as the running copy may not have written the file yet or may
    // have replaced it.
    auto text = read_file(port_file);
    if (!text) return false;
    auto parsed = parse_port_file(*text);
    if (!parsed) return false;
    // Non-blocking only for the connect, so that it can be limited to 500 ms.
    core::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(parsed->port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) return false;
        if (!wait_for(socket.get(), POLLOUT, Clock::now() + std::chrono::milliseconds(500))) return false;
        int error = 0;
        socklen_t length = sizeof error;
        // Writable means only that the connect has finished; SO_ERROR tells whether it succeeded.
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return false;
    }
    // Back to blocking, because send_all treats a full send buffer on a non-blocking socket as
    // failure.
    const int flags = ::fcntl(socket.get(), F_GETFL);
    ::fcntl(socket.get(), F_SETFL, flags & ~O_NONBLOCK);
    const std::string message = std::string(handover_header) + parsed->token + "\n" + path_text;
    if (!send_all(socket.get(), message)) return false;
    ::shutdown(socket.get(), SHUT_WR);
    // The listener reads until end of stream, so the write side had to be closed first; otherwise
    // it would wait out its second and drop the message. The reply can still arrive on the open
    // read side.
    auto reply = read_to_end(socket.get(), 16, Clock::now() + std::chrono::seconds(3));
    return reply == "ok\n";
}

}  // namespace

std::string executable_hash(std::string_view path_bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (char c : path_bytes) {
        // The cast keeps bytes from 0x80 up from being sign-extended, which would flip the upper
        // 56 bits of the hash as well.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    // 16 digits and the terminating null. The zero padding keeps the file names one length.
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
    return out;
}

InstanceFiles instance_files(const fs::path& config_folder, const fs::path& executable) {
    const std::string hash = executable_hash(executable.native());
    return {config_folder / ("instance-" + hash + ".lock"), config_folder / ("instance-" + hash + ".port")};
}

// "+8080 abc" gives port 8080 and token "abc". "8080" alone has no space and gives none, and
// "65536 abc" gives none because from_chars reports a value out of range for 16 bits.
std::optional<PortFile> parse_port_file(std::string_view text) {
    text = trim(text);
    const auto space = text.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    std::string_view port_text = text.substr(0, space);
    if (port_text.starts_with('+')) port_text.remove_prefix(1);
    // After one "+" is removed, a second sign is refused, so "++80" and "+-80" give none.
    if (port_text.empty() || port_text.front() == '+' || port_text.front() == '-') return std::nullopt;
    std::uint16_t port = 0;
    const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // Digits must fill the whole field: "80x" stops at "x" and is refused.
    if (error != std::errc() || end != port_text.data() + port_text.size()) return std::nullopt;
    return PortFile{port, std::string(text.substr(space + 1))};
}

std::string make_token() {
    std::string token = core::random_uuid();
    // The token has to stay free of spaces and line breaks, as it ends at a line break in the
    // hand-over message and follows a space in the port file.
    std::erase(token, '-');
    return token;
}

bool is_project_extension(const fs::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    // A leading dot marks a hidden name, so ".tvproject" has no extension, while "a.TVPROJECT"
    // passes. A path ending in "/" has an empty file name and fails here too.
    if (dot == std::string::npos || dot == 0 || name == "..") return false;
    std::string extension = name.substr(dot + 1);
    for (auto& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == "tvproject" || extension == "zrproject";
}

// The outer optional says whether the message is accepted, the inner one whether it names a
// project. A launch without a file is therefore accepted with an empty inner value and still gets
// its reply.
std::optional<std::optional<std::string>> read_handover(std::string_view message, std::string_view token) {
    if (!core::is_valid_utf8(message)) return std::nullopt;
    const std::string prefix = std::string(handover_header) + std::string(token) + "\n";
    if (!message.starts_with(prefix)) return std::nullopt;
    const fs::path path(std::string(message.substr(prefix.size())));
    // Checked again on this side, since a relative path would be resolved against the running
    // copy's folder, not the sender's.
    if (!path.is_absolute() || !is_project_extension(path)) return std::optional<std::string>();
    return std::optional<std::string>(path.string());
}

bool names_a_project(const fs::path& path) {
    std::error_code ec;
    // Nothing here is opened, so a FIFO cannot hold the check.
    return is_project_extension(path) || fs::is_regular_file(path, ec);
}

std::optional<fs::path> path_to_hand_over(const std::vector<std::string>& arguments) {
    for (const auto& argument : arguments) {
        if (!names_a_project(argument)) continue;
        std::error_code ec;
        fs::path absolute = fs::absolute(argument, ec);
        // Gives up here instead of trying later arguments, so a later file never takes the place
        // of the first.
        if (ec) return std::nullopt;
        return absolute;
    }
    return std::nullopt;
}

runtime::mpsc::UnboundedSender<std::optional<std::string>> handover_sender() {
    std::lock_guard lock(channel().mutex);
    return channel().sender;
}

std::optional<runtime::mpsc::Receiver<std::optional<std::string>>> take_handover_receiver() {
    std::lock_guard lock(channel().mutex);
    // The exchange leaves none behind, so a second call gets none; moving out of the optional
    // alone would leave it holding a moved-from receiver.
    return std::exchange(channel().receiver, std::nullopt);
}

SingleInstance::SingleInstance(int lock_fd, fs::path port_file,
                               runtime::mpsc::UnboundedSender<std::optional<std::string>> sender)
    : lock_fd_(lock_fd) {
    // The pipe must exist before the thread starts, because listen reads `wake_fds_` without a
    // lock.
    if (::pipe2(wake_fds_, O_CLOEXEC) != 0) wake_fds_[0] = wake_fds_[1] = -1;
    thread_ = runtime::WorkerThread("handover", [this, port_file = std::move(port_file), sender = std::move(sender)]() mutable {
        listen(port_file, std::move(sender));
    });
}

SingleInstance::~SingleInstance() {
    if (wake_fds_[1] >= 0) {
        // The value doesn't matter: any byte makes the pipe readable and ends the listener's poll.
        const char byte = 0;
        [[maybe_unused]] auto written = ::write(wake_fds_[1], &byte, 1);
    }
    // Joined before the closes, so the thread can't poll a descriptor that has been closed or
    // reused. Closing `lock_fd_` then releases the lock; the port file stays until the next first
    // copy removes it.
    thread_.join();
    for (int fd : {wake_fds_[0], wake_fds_[1], lock_fd_}) {
        if (fd >= 0) ::close(fd);
    }
}

void SingleInstance::listen(const fs::path& port_file, runtime::mpsc::UnboundedSender<std::optional<std::string>> sender) {
    core::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The port stays 0, which lets the system choose a free one; getsockname below reads back
    // which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener.get() < 0 || ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 16) != 0) {
        TLOG_WARN(instance_log_target, "instance: no hand-over listener: {}", errno_text(errno));
        return;
    }
    socklen_t length = sizeof address;
    if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        TLOG_WARN(instance_log_target, "instance: no hand-over port: {}", errno_text(errno));
        return;
    }
    const std::string token = make_token();
    fs::path temporary = port_file;
    // Gives "instance-<hash>.port.tmp" in the same folder. Renaming it over the final name means a
    // later copy finds a whole file or none, never a half-written one. The socket already listens
    // by then, so a copy that reads the file can connect.
    temporary.replace_extension("port.tmp");
    // The file holds the token: only this user may read it.
    auto written = core::atomic_write(temporary, std::to_string(ntohs(address.sin_port)) + " " + token,
                                      core::AtomicWriteOptions{.mode = 0600, .keep_replaced_mode = false});
    std::error_code moved;
    if (written) fs::rename(temporary, port_file, moved);
    if (!written || moved) {
        TLOG_WARN(instance_log_target, "instance: port file not written: {}", (!written ? written.error() : moved).message());
        return;
    }
    for (;;) {
        pollfd waits[2] = {{listener.get(), POLLIN, 0}, {wake_fds_[0], POLLIN, 0}};
        // Without a wake pipe only the listener is polled, and the second entry's `revents` stays
        // 0.
        const int n = ::poll(waits, wake_fds_[0] >= 0 ? 2 : 1, -1);
        if (n < 0 && errno == EINTR) continue;
        // Tested before accepting, so a shutdown goes ahead of connections still waiting.
        if (waits[1].revents != 0) return;
        const int accepted = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0) {
            TLOG_WARN(instance_log_target, "instance: accept failed: {}", errno_text(errno));
            // A connection that couldn't be accepted may keep the listener readable, and polling
            // it again at once would spin. This waits up to a second on the wake pipe alone, so
            // shutdown still gets through.
            pollfd wake{wake_fds_[0], POLLIN, 0};
            if (::poll(&wake, 1, 1000) > 0) return;
            continue;
        }
        core::UniqueFd connection(accepted);
        // A slow or silent sender is cut off after one second, whatever it trickles.
        auto message = read_to_end(connection.get(), max_message, Clock::now() + std::chrono::seconds(1));
        if (!message) continue;
        auto handed = read_handover(*message, token);
        if (!handed) continue;
        TLOG_INFO(instance_log_target, "instance: launch handed over by another copy", core::log::kv("file", handed->value_or("")));
        // Queued before the reply, because the other copy quits as soon as it reads "ok\n".
        sender.send(*handed);
        send_all(connection.get(), "ok\n");
    }
}

std::optional<CheckContext> check_context_from_environment(int argc, char** argv) {
    if (std::getenv("TOLVANE_MULTI_INSTANCE") != nullptr) return std::nullopt;
    CheckContext context;
    std::error_code ec;
    // create_directories returns false for a folder that already exists, so `ec` is tested instead
    // of the result.
    if (auto folder = engine::config_dir_path(); folder && (fs::create_directories(*folder, ec), !ec)) {
        context.config_folder = *folder;
    }
    // The link gives the real file's path, so starts through different symbolic links share one
    // hash and one lock.
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) context.executable = executable;
    for (int i = 1; i < argc; ++i) context.arguments.emplace_back(argv[i]);
    return context;
}

CheckResult run_single_instance_check(CheckContext context) {
    if (!context.config_folder || !context.executable) return {};
    const InstanceFiles files = instance_files(*context.config_folder, *context.executable);
    auto opened = core::open_regular_file(files.lock, O_RDWR | O_CREAT, 0600);
    if (!opened) {
        TLOG_WARN(instance_log_target, "instance: no lock file, not single-instance: {}: {}", files.lock.string(),
                  opened.error().reason(0));
        return {};
    }
    // From here the descriptor is owned by hand: SingleInstance takes it with the lock, the error
    // branch closes it, and the waiting branch wraps it again.
    const int lock_fd = opened->fd.release();
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
        std::error_code ignored;
        // The lock proves that a port file found here is left over from an earlier run. It must go
        // before SingleInstance is built, whose thread writes the new one.
        fs::remove(files.port, ignored);
        CheckResult result;
        result.instance = std::make_unique<SingleInstance>(lock_fd, files.port, std::move(context.sender));
        return result;
    }
    // EWOULDBLOCK alone means that another copy holds the lock; other errors mean that locking
    // didn't work.
    if (errno != EWOULDBLOCK) {
        TLOG_WARN(instance_log_target, "instance: no file locking here, not single-instance: {}", errno_text(errno));
        ::close(lock_fd);
        return {};
    }
    core::UniqueFd lock(lock_fd);
    std::string path_text;
    if (auto path = path_to_hand_over(context.arguments)) {
        path_text = path->string();
        // The listener refuses a whole message that isn't valid UTF-8. An empty path still lets
        // the launch be handed over, without its file.
        if (!core::is_valid_utf8(path_text)) path_text.clear();
    }
    const auto deadline = Clock::now() + context.give_up_after;
    // The first copy takes the lock before its port file exists, so an early failure is expected
    // and retried. The deadline is tested after an attempt: even a zero `give_up_after` tries
    // once, and an attempt waiting for its reply can run past the deadline.
    for (;;) {
        if (try_hand_over(files.port, path_text)) {
            TLOG_INFO(instance_log_target, "instance: ANOTHER COPY IS RUNNING, launch handed to it, quitting",
                      core::log::kv("file", path_text));
            return CheckResult{.quit = true, .instance = nullptr};
        }
        if (Clock::now() >= deadline) {
            TLOG_WARN(instance_log_target, "instance: lock held but the running copy did not answer, starting anyway");
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace tolvane::instance
