/*
 * Carries a package to another desk as a chain of separate requests, each made by run_request and
 * judged before the next starts, so the first refusal, failure or cancellation up to the project
 * file ends the send. The folder name in the second reply goes into every later request. Audio
 * bodies are streamed from an open descriptor by file_body, while the JSON and the project text
 * are sent from memory. The caller can follow progress through the shared counters done and total,
 * and one pace time runs through all audio files.
 */
#include "engine/send/project_send.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/unique_fd.hpp"
#include "core/read_regular_file.hpp"
#include "engine/analytics/background_priority.hpp"
#include "engine/dezuvodo_names.hpp"
#include "engine/json_text.hpp"
#include "engine/export/file_names.hpp"

namespace tolvane::engine::send {
namespace {

using Clock = std::chrono::steady_clock;
// The most that is read and sent between two pauses, and so also the size of the buffer.
constexpr std::size_t file_step = 65'536;

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// Cuts at the last slash: "a/b/kick.wav" gives "a/b" and "kick.wav", and an entry without a slash
// gets an empty folder.
std::pair<std::string, std::string> split_entry(std::string_view entry) {
    const auto slash = entry.rfind('/');
    if (slash == std::string_view::npos) return {"", std::string(entry)};
    return {std::string(entry.substr(0, slash)), std::string(entry.substr(slash + 1))};
}

// A name passes only if the receiving rules accept it and leave it unchanged; one they would
// merely adjust is refused too.
bool file_name_passes(const std::string& name) {
    const auto stored = accepted_file_name(name);
    return stored && *stored == name;
}

// Rebuilds the folder piece by piece as a path, so that it can be compared with the path the
// receiving rules make of it. A folder those rules reject, or would change, does not pass.
bool folder_passes(const std::string& folder) {
    const auto stored = split_relative_path(folder);
    if (!stored) return false;
    std::filesystem::path given;
    std::size_t start = 0;
    for (;;) {
        const auto end = folder.find('/', start);
        given /= folder.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return *stored == given;
}

std::string json_string(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

// Reads the file in 64 KiB steps and sends exactly `size` bytes of it, paced.
BodySender file_body(int fd, std::uint64_t size, const std::string& source, std::atomic<std::uint64_t>& done,
                     Clock::time_point& pace, const std::atomic<bool>& cancel, const SendOptions& options) {
    // The descriptor and size are copied, but the rest is held by reference, so source, done,
    // pace, cancel and options must outlive the request that calls this. The descriptor is
    // borrowed and stays open afterwards.
    return [fd, size, &source, &done, &pace, &cancel, &options](const Connection& socket) -> BodyResult {
        std::vector<std::byte> buffer(file_step);
        std::uint64_t left = size;
        while (left > 0) {
            // Capped by what is left, so a file that grew since it was opened still sends no more
            // than the announced content length.
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, file_step));
            const ssize_t n = ::read(fd, buffer.data(), want);
            if (n < 0) {
                if (errno == EINTR) continue;
                return {SendStatus::Failed, {}, fmt::format("{}: {}", source, errno_text(errno))};
            }
            // The head has already promised size bytes, so an early end of file cannot be
            // completed and ends the request with a text of its own.
            if (n == 0)
                return {SendStatus::Failed, {}, fmt::format("{}: the file got shorter while it was sent", source)};
            const auto step = static_cast<std::size_t>(n);
            auto sent = send_all_cancellable(socket, std::span(buffer).first(step), cancel, options);
            if (sent.status != SendStatus::Completed) return {sent.status, sent.error, {}};
            // Counted only once the whole step is sent; a step that fails halfway adds nothing.
            done.fetch_add(step, std::memory_order_relaxed);
            left -= step;
            // At the default rate a full step of 65,536 bytes moves the pace on by 6.25 ms. Taking
            // the later of pace and now means that time lost to a slow read or network is not made
            // up by a burst afterwards.
            pace = std::max(pace, Clock::now()) +
                   std::chrono::duration_cast<Clock::duration>(
                       std::chrono::duration<double>(static_cast<double>(step) / options.pace_bytes_per_second));
            std::this_thread::sleep_until(pace);
        }
        return {};
    };
}

// The outcome of an upload: none when the receiver stored the file under its name.
std::optional<SendResult> upload_verdict(RequestOutcome outcome, const std::string& file_name) {
    if (std::holds_alternative<Cancelled>(outcome)) return SendResult{SendResult::Kind::Cancelled, {}, {}};
    if (auto* failure = std::get_if<std::string>(&outcome)) return SendResult{SendResult::Kind::Failed, {}, *failure};
    const auto& reply = std::get<HttpReply>(outcome);
    if (reply.status != 200)
        return SendResult{SendResult::Kind::Failed, {}, fmt::format("{}: {}", file_name, reply_failure_text(reply))};
    // The reply body is the name the file was stored under. A different name counts as a failure
    // even though the status is 200 and the file is stored.
    if (reply.body != file_name)
        return SendResult{SendResult::Kind::Failed, {},
                          fmt::format("The receiver saved {} as {}", file_name, clean_display_text(reply.body))};
    return std::nullopt;
}

SendResult failed(std::string message) { return {SendResult::Kind::Failed, {}, std::move(message)}; }

// Login and folder: a cancellation there is a failure ("cancelled").
std::string refused_text(RequestOutcome outcome) {
    if (auto* failure = std::get_if<std::string>(&outcome)) return *failure;
    if (std::holds_alternative<Cancelled>(outcome)) return reply_failure_text(Cancelled{});
    return reply_failure_text(std::get<HttpReply>(outcome));
}

}  // namespace

std::optional<std::string> check_send_names(const exporting::ProjectPackage& package, std::string_view export_name) {
    std::vector<std::string> listed;
    std::set<std::string> listed_folders;
    for (const auto& file : package.files) {
        auto [folder, name] = split_entry(file.entry_name);
        // A failing folder is listed once however many files lie in it, because insert reports
        // only the first time. File names are not merged this way.
        if (!folder.empty() && !folder_passes(folder) && listed_folders.insert(folder).second) listed.push_back(folder);
        if (!file_name_passes(name)) listed.push_back(name);
    }
    const std::string project_name = fmt::format("{}.tvproject", export_name);
    if (!file_name_passes(project_name)) listed.push_back(project_name);
    if (listed.empty()) return std::nullopt;
    std::string joined;
    for (const auto& n : listed) joined += (joined.empty() ? "" : ", ") + n;
    return fmt::format("{} name{} can't be sent as {}: {}", listed.size(), listed.size() == 1 ? "" : "s",
                       listed.size() == 1 ? "it is" : "they are", joined);
}

SendResult send_project_to_desk(std::string_view export_name, const exporting::ProjectPackage& package,
                                std::atomic<std::uint64_t>& done, std::atomic<std::uint64_t>& total,
                                const SendTarget& target, const std::atomic<bool>& cancel,
                                const SendOptions& options) {
    analytics::set_background_priority();
    if (auto refused = check_send_names(package, export_name)) return failed(*refused);
    // The total covers the audio and the project text, but not the small JSON bodies, which are
    // not added to done either.
    total.store(package.project_text.size() + package.total_bytes, std::memory_order_relaxed);
    done.store(0, std::memory_order_relaxed);
    const auto& address = target.address;
    const auto& password = target.password;
    const std::pair<std::string, std::string> json_type{"Content-Type", "application/json"};

    auto login = run_request(address, password, {"/api/login", {}, 0, {}}, cancel, options);
    // Login succeeds only with status 204; the folder request below needs 200. The outcome is
    // moved only on the failing path, where reply is no longer used.
    if (auto* reply = std::get_if<HttpReply>(&login); !reply || reply->status != 204)
        return failed(refused_text(std::move(login)));

    const std::string folder_body = fmt::format("{{\"name\":{}}}", json_string(export_name));
    auto made = run_request(address, password,
                            {"/api/dezuvodo/folder", {json_type}, folder_body.size(), memory_body(folder_body, cancel, options)},
                            cancel, options);
    auto* made_reply = std::get_if<HttpReply>(&made);
    if (!made_reply || made_reply->status != 200) return failed(refused_text(std::move(made)));
    // The receiver may pick another name than the one asked for, so every later path is built on
    // its answer and not on export_name.
    const std::string folder = made_reply->body;

    // Kept outside the loop so that many short files are held to the same average rate as one long
    // file.
    auto pace = Clock::now();
    for (const auto& file : package.files) {
        const std::string source = exporting::path_text(file.source);
        auto opened = core::open_regular_file(file.source);
        if (!opened) return failed(fmt::format("{}: {}", source, opened.error().reason(0)));
        // Owns the descriptor that file_body borrows, so it must live until run_request returns;
        // it closes at the end of each turn, leaving one audio file open at a time.
        const core::UniqueFd in = std::move(opened->fd);
        const std::uint64_t size = opened->size;
        const auto [part, name] = split_entry(file.entry_name);
        // The slash is encoded along with the rest: folder "Show" and part "Show-audio_files"
        // become "Show%2FShow-audio_files".
        Request upload{"/api/dezuvodo/upload",
                       {{"X-File-Name", percent_encode(name)}, {"X-File-Dir", percent_encode(folder + "/" + part)}},
                       size,
                       file_body(in.get(), size, source, done, pace, cancel, options)};
        if (auto verdict = upload_verdict(run_request(address, password, upload, cancel, options), name))
            return *verdict;
    }

    // Sent after the last audio file, so a send that stops earlier leaves no project file from
    // this run in the folder.
    const std::string project_name = fmt::format("{}.tvproject", export_name);
    const auto& text = package.project_text;
    Request project{"/api/dezuvodo/upload",
                    {{"X-File-Name", percent_encode(project_name)}, {"X-File-Dir", percent_encode(folder)}},
                    text.size(),
                    memory_body(text, cancel, options)};
    if (auto verdict = upload_verdict(run_request(address, password, project, cancel, options), project_name))
        return *verdict;
    // The project text is sent without pacing and counted in one go after the receiver confirmed
    // it, which brings done up to total.
    done.fetch_add(text.size(), std::memory_order_relaxed);

    // The extra one is the project file: three audio files are reported as 4.
    const std::string done_body =
        fmt::format("{{\"files\":{},\"name\":{}}}", package.files.size() + 1, json_string(folder));
    // The outcome is not looked at: every file is confirmed by now, so a failure or cancellation
    // here still ends as Sent.
    run_request(address, password,
                {"/api/dezuvodo/folder/done", {json_type}, done_body.size(), memory_body(done_body, cancel, options)},
                cancel, options);
    return {SendResult::Kind::Sent, folder, {}};
}

}  // namespace tolvane::engine::send
