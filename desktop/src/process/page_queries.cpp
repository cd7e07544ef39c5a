/*
 * Polls a folder and answers each request file with a JSON file of the same stem. serve() reads
 * and removes a request, answer() picks the window, runs the script and turns success or failure
 * into one JSON object, and write_answer() puts that in place. Requests are handled one after
 * another, so a page that is slow to answer holds up those behind it.
 */
#include "process/page_queries.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "core/read_regular_file.hpp"
#include "runtime/executor.hpp"
#include "runtime/time.hpp"

namespace tolvane::page_queries {
namespace {

constexpr const char* page_queries_log_target = "Tolvane::page_queries";
constexpr auto poll_interval = std::chrono::milliseconds(50);
constexpr auto answer_limit = std::chrono::seconds(10);
constexpr std::size_t max_request_size = std::size_t{1} << 20;

// Written beside the answer and renamed, so the test never reads half a file.
void write_answer(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::path part = path;
    part += ".part";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the rename.
    std::ofstream(part, std::ios::binary | std::ios::trunc) << text;
    std::error_code ec;
    std::filesystem::rename(part, path, ec);
}

// Both parameters are references and are used in a coroutine, so the caller must keep them alive
// until it finishes; serve() does so by awaiting it in place.
runtime::Task<std::string> answer(const std::string& request,
                                  const std::function<std::vector<webview_shell::DesktopHandle>()>& windows) {
    const auto line_end = request.find('\n');
    // Without a line feed the whole text is the title and the script is empty. An empty request
    // therefore runs an empty script in the first window.
    const std::string title = request.substr(0, line_end);
    const std::string script = line_end == std::string::npos ? std::string() : request.substr(line_end + 1);
    webview_shell::DesktopHandle window;
    for (const auto& candidate : windows()) {
        // Empty handles are passed over, and of several windows with the same title the first one
        // listed is asked.
        if (candidate && (title.empty() || candidate->webview().title() == title)) {
            window = candidate;
            break;
        }
    }
    if (!window) co_return nlohmann::json{{"error", "no window titled '" + title + "'"}}.dump();
    auto query = window->eval(script);
    // Run as a task of its own so that the loop below can watch the clock; awaiting the query
    // directly would have no time limit.
    auto join = runtime::UiExecutor::current().spawn(query->join());
    const auto until = std::chrono::steady_clock::now() + answer_limit;
    while (!join.is_finished()) {
        if (std::chrono::steady_clock::now() > until) co_return nlohmann::json{{"error", "the page did not answer"}}.dump();
        // Suspends instead of blocking, because the page's answer needs this same UI thread to get
        // through.
        co_await runtime::sleep(std::chrono::milliseconds(10));
    }
    auto result = co_await std::move(join);
    // Two layers can fail: the outer result is empty when the task was dropped, the inner one
    // holds the query's own error.
    if (!result) co_return nlohmann::json{{"error", "the query was dropped"}}.dump();
    if (!*result) co_return nlohmann::json{{"error", result->error().message()}}.dump();
    // With exceptions turned off, a text that does not parse comes back as a discarded value,
    // tested next.
    auto value = nlohmann::json::parse(**result, nullptr, false);
    if (value.is_discarded()) co_return nlohmann::json{{"error", "the answer is not JSON"}}.dump();
    co_return nlohmann::json{{"value", std::move(value)}}.dump();
}

}  // namespace

std::optional<std::filesystem::path> folder_from_environment() {
    const char* folder = std::getenv("TOLVANE_TEST_PAGE_QUERIES");
    if (folder == nullptr || *folder == '\0') return std::nullopt;
    return std::filesystem::path(folder);
}

runtime::Task<void> serve(std::filesystem::path folder, std::function<std::vector<webview_shell::DesktopHandle>()> windows) {
    TLOG_INFO(page_queries_log_target, "answering page queries from {}", folder.string());
    for (;;) {
        // The paths are gathered first, because answering removes and creates files in the folder
        // being listed. A folder that cannot be listed gives no requests and is tried again in the
        // next round.
        std::vector<std::filesystem::path> requests;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".js") requests.push_back(it->path());
        for (const auto& path : requests) {
            // A script of a test's; whatever else stands there is answered as an empty one.
            std::string request = core::read_regular_file(path, max_request_size).value_or(std::string());
            std::filesystem::remove(path, ec);
            std::filesystem::path reply = path;
            // "q1.js" is answered in "q1.json", whose extension the listing above does not pick up
            // as a request.
            reply.replace_extension(".json");
            write_answer(reply, co_await answer(request, windows));
        }
        co_await runtime::sleep(poll_interval);
    }
}

}  // namespace tolvane::page_queries
