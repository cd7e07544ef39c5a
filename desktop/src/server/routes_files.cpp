// The DeZuVodo routes: streamed uploads under an exclusive name claim, adding uploaded files as
// cues, and the folders of project sending.
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include <fmt/format.h>

#include "core/debug_quote.hpp"
#include "core/log.hpp"
#include "core/log_limit.hpp"
#include "core/read_regular_file.hpp"
#include "core/utf8.hpp"
#include "server/dezuvodo_files.hpp"
#include "server/http_exchange.hpp"
#include "server/remote_server.hpp"
#include "server/text_rules.hpp"

namespace tolvane::server {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t upload_chunk = 64 * 1024;
// How much may be written between two free-space checks.
constexpr std::uint64_t free_space_check_every = 8ull << 20;
constexpr std::string_view not_enough_space = "not enough free space on the disk";

fs::path upload_base(RunState& run) {
    return resolve_upload_folder(*run.context.upload_folder, run.context.hooks.downloads_folder);
}

std::optional<std::uint64_t> free_space(RunState& run, const fs::path& path) {
    return run.context.hooks.free_space ? run.context.hooks.free_space(path) : free_space_of(path);
}

bool enough_space(RunState& run, const fs::path& path, std::uint64_t more) {
    const auto free = free_space(run, path);
    return !free || *free >= more + upload_free_space_reserve;
}

std::error_code write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const auto n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::error_code(errno, std::generic_category());
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// The cleaned file name of an "x-file-name" value. (Plain functions: g++ 12 mishandles class-type
// temporaries of a conditional expression inside coroutines.)
std::optional<std::string> upload_name(std::string_view header) {
    const auto decoded = percent_decode(header);
    if (!core::is_valid_utf8(decoded)) return std::nullopt;
    return accepted_file_name(decoded);
}

std::optional<fs::path> upload_dir(std::string_view header) {
    const auto decoded = percent_decode(header);
    if (!core::is_valid_utf8(decoded)) return std::nullopt;
    return split_relative_path(decoded);
}

// Uploads refused for a reason of this computer's (its disk full, a write, a folder or a rename
// that failed) are the operator's to mend, not only the phone's: the desk says so too, once in
// this long at most, so that a client that sends on regardless cannot fill the bell.
constexpr auto upload_failure_notice_interval = std::chrono::seconds(10);

void tell_desk_of_failed_upload(RunState& run, std::string_view name, const fs::path& folder, std::string_view why) {
    const auto now = run.context.hooks.monotonic_now();
    if (run.upload_failure_told && now - *run.upload_failure_told < upload_failure_notice_interval) return;
    run.upload_failure_told = now;
    (void)run.context.events.send(engine::NoticeEvent{
        2, "DeZuVodo: saving " + engine::clean_display_text(name) + " into " +
               engine::clean_display_text(core::lossy_utf8(folder.string())) + " failed: " + std::string(why)});
}

std::string done_notice(const remote_protocol::DezuVodoFolder& folder) {
    std::string count = folder.files == 1 ? std::string("1 file") : std::to_string(folder.files) + " files";
    return "DeZuVodo: folder " + engine::clean_display_text(folder.name) + " saved (" + count + ")";
}

// A name longer than the disk takes is the client's to mend, like any other name refused: a
// bad request, and nothing for the desk's operator.
asio::awaitable<bool> refuse_too_long_name(Exchange& ex, std::string_view name) {
    TLOG_WARN_LIMITED(log_target, "dezuvodo: refused {}: a name longer than the disk takes", core::log_excerpt(name));
    co_return co_await ex.send(ex.empty(http::status::bad_request));
}

}  // namespace

asio::awaitable<bool> upload_route(Exchange& ex) {
    ex.force_close = !ex.body_done;  // until the body has been read in full
    if (auto status = ex.password_status()) co_return co_await ex.send(ex.empty(*status));
    auto& run = *ex.run;

    const auto name = upload_name(ex.header("x-file-name").value_or(""));
    if (!name) co_return co_await ex.send(ex.empty(http::status::unsupported_media_type));
    // No disk takes a longer name: a bad name of the client's, refused before anything is made.
    if (name->size() > NAME_MAX) co_return co_await refuse_too_long_name(ex, *name);

    const auto base = co_await on_executor(run.blocking, [&run] { return upload_base(run); });
    fs::path target = base;
    if (auto dir = ex.header("x-file-dir")) {
        const auto relative = upload_dir(*dir);
        if (!relative) co_return co_await ex.send(ex.empty(http::status::bad_request));
        if (!run.made_folders.use(base / *relative->begin())) {
            TLOG_WARN_LIMITED(log_target, "dezuvodo: refused a file for {}: not a folder made for an upload",
                              core::log_excerpt(relative->string()));
            co_return co_await ex.send(ex.empty(http::status::bad_request));
        }
        target = base / *relative;
    }

    // Refuse up front what would leave the disk nearly full: nothing is created.
    const auto declared = ex.parser->content_length();
    if (!enough_space(run, base, declared.value_or(0))) {
        TLOG_ERROR_LIMITED(log_target, "dezuvodo: saving {} into {} failed: {}", core::log_excerpt(*name),
                           core::log_excerpt(target.string()), "not enough free space on the disk");
        tell_desk_of_failed_upload(run, *name, target, not_enough_space);
        co_return co_await ex.send(ex.empty(http::status::insufficient_storage));
    }
    if (target != base) {
        const auto relative = target.lexically_relative(base);
        auto made = co_await on_executor(run.blocking, [&base, &relative] { return make_folders_within(base, relative); });
        if (made == std::errc::filename_too_long) co_return co_await refuse_too_long_name(ex, relative.string());
        if (made == std::errc::too_many_symbolic_link_levels || made == std::errc::not_a_directory) {
            TLOG_WARN_LIMITED(log_target, "dezuvodo: refused a file for {}: a link or a file where a folder should be",
                              core::log_excerpt(relative.string()));
            co_return co_await ex.send(ex.empty(http::status::bad_request));
        }
        if (made) {
            TLOG_ERROR_LIMITED(log_target, "dezuvodo: creating {} failed: {}", core::log_excerpt(target.string()),
                               made.message());
            tell_desk_of_failed_upload(run, *name, target, made.message());
            co_return co_await ex.send(ex.empty(http::status::internal_server_error));
        }
    }

    auto claimed = claim_upload_name(target, *name);
    // `ours`: a failure of this computer's, which the desk is told of too.
    auto fail = [&](const std::string& why, bool ours = true) {
        TLOG_ERROR_LIMITED(log_target, "dezuvodo: saving {} into {} failed: {}", core::log_excerpt(*name),
                           core::log_excerpt(target.string()), why);
        if (ours) tell_desk_of_failed_upload(run, *name, target, why);
    };
    // A name that fits, but not with the " 2" of a taken one or the ".part" twin's suffix.
    if (!claimed && claimed.error() == std::errc::filename_too_long)
        co_return co_await refuse_too_long_name(ex, *name);
    if (!claimed) {
        fail(claimed.error().message());
        co_return co_await ex.send(ex.empty(http::status::internal_server_error));
    }
    std::optional<UploadClaim> claim(std::move(*claimed));
    // The claim made the part file; whatever has taken its place since is refused, not waited on.
    auto opened = core::open_regular_file(claim->part_path(), O_WRONLY | O_TRUNC, 0, core::Links::Refuse);
    FileDescriptor file{opened ? opened->fd.release() : -1};
    // Both claim files go before a failure is answered, so a client that sees the answer finds
    // nothing left behind.
    auto give_up = [&](const std::string& why, bool ours = true) {
        fail(why, ours);
        if (file.fd >= 0) ::close(std::exchange(file.fd, -1));
        claim.reset();
    };
    if (!opened) {
        give_up(claim->part_path().string() + ": " + opened.error().reason(0));
        co_return co_await ex.send(ex.empty(http::status::internal_server_error));
    }

    co_await ex.continue_if_expected();
    http::request_parser<http::buffer_body> body_parser{std::move(*ex.parser)};
    body_parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    std::vector<char, MappedAllocator<char>> chunk(upload_chunk);
    std::uint64_t written = 0;
    std::uint64_t next_check = free_space_check_every;
    BodyPace pace(run.context.hooks);
    while (!body_parser.is_done()) {
        body_parser.get().body().data = chunk.data();
        body_parser.get().body().size = chunk.size();
        boost::system::error_code ec;
        ex.pace_body(pace);
        pace.received +=
            co_await http::async_read_some(ex.stream, ex.buffer, body_parser, asio::redirect_error(asio::use_awaitable, ec));
        ex.stream.expires_never();
        if (ec == http::error::need_buffer) ec = {};
        if (ec) {
            // A broken body, a client gone or too slow: nothing of it stays, and a client still
            // there hears why (the desk has nothing to mend).
            give_up(ec.message(), false);
            co_return co_await ex.send(ex.empty(http::status::internal_server_error));
        }
        const std::size_t got = chunk.size() - body_parser.get().body().size;
        if (got == 0) continue;
        const auto write_error =
            co_await on_executor(run.blocking, [&] { return write_all(file.fd, chunk.data(), got); });
        if (write_error) {
            give_up(write_error.message());
            co_return co_await ex.send(ex.empty(http::status::internal_server_error));
        }
        written += got;
        if (written >= next_check) {
            next_check = written + free_space_check_every;
            if (!enough_space(run, target, 0)) {
                give_up(std::string(not_enough_space));
                co_return co_await ex.send(ex.empty(http::status::insufficient_storage));
            }
        }
    }
    ex.body_done = true;
    ex.force_close = false;
    auto finished = co_await on_executor(run.blocking, [&] {
        std::error_code ec;
        if (::close(std::exchange(file.fd, -1)) != 0) return std::error_code(errno, std::generic_category());
        fs::rename(claim->part_path(), claim->final_path(), ec);
        return ec;
    });
    if (finished) {
        give_up(finished.message());
        co_return co_await ex.send(ex.empty(http::status::internal_server_error));
    }
    claim->commit();
    TLOG_INFO_LIMITED(log_target, "dezuvodo: saved {}", core::log_excerpt(claim->final_path().string()));
    co_return co_await ex.send(
        ex.response(http::status::ok, "text/plain; charset=utf-8", claim->final_path().filename().string()));
}

asio::awaitable<bool> add_route(Exchange& ex) {
    auto body = co_await ex.read_json_body();
    if (!body) co_return co_await ex.refuse_body(body.error());
    auto add = read_dezuvodo_add(*body);
    if (!add) co_return co_await ex.refuse_body(add.error());
    if (auto status = ex.password_status()) co_return co_await ex.send(ex.empty(*status));
    auto& run = *ex.run;
    // Counted as listed, before any name is looked up: the body may list tens of thousands.
    if (add->files.size() > files_per_add) {
        TLOG_WARN_LIMITED(log_target, "dezuvodo: refused an add of {} files from {}: at most {} in one add",
                          add->files.size(), ex.peer_ip(), files_per_add);
        co_return co_await ex.send(ex.response(http::status::payload_too_large, "text/plain; charset=utf-8",
                                               fmt::format("At most {} files in one add", files_per_add)));
    }
    const auto base = upload_base(run);
    engine::DezuVodoArrival arrival{add->mode, {}};
    for (const auto& listed : add->files) {
        const auto name = accepted_file_name(listed);
        if (!name) continue;
        // A link is not followed, wherever it leads: a name the client gives must be a file of
        // the folder itself.
        const auto path = base / *name;
        if (is_plain_file(path)) arrival.paths.push_back(path.string());
    }
    if (arrival.paths.empty()) co_return co_await ex.send(ex.empty(http::status::unprocessable_entity));
    if (!run.added_files.admit(ex.peer_ip(), arrival.paths.size(), run.context.hooks.monotonic_now())) {
        TLOG_WARN_LIMITED(log_target, "dezuvodo: refused an add of {} files from {}: too many added in the last minute",
                          arrival.paths.size(), ex.peer_ip());
        co_return co_await ex.send(ex.empty(http::status::too_many_requests));
    }
    if (!run.context.events.send(std::move(arrival)))
        co_return co_await ex.send(ex.empty(http::status::service_unavailable));
    co_return co_await ex.send(ex.empty(http::status::no_content));
}

asio::awaitable<bool> folder_route(Exchange& ex) {
    auto body = co_await ex.read_json_body();
    if (!body) co_return co_await ex.refuse_body(body.error());
    auto folder = read_dezuvodo_folder(*body);
    if (!folder) co_return co_await ex.refuse_body(folder.error());
    if (auto status = ex.password_status()) co_return co_await ex.send(ex.empty(*status));
    auto& run = *ex.run;
    const auto relative = split_relative_path(folder->name);
    if (!relative || std::distance(relative->begin(), relative->end()) != 1)
        co_return co_await ex.send(ex.empty(http::status::bad_request));
    const auto name = relative->string();
    if (!run.made_folders.admit(ex.peer_ip())) {
        TLOG_WARN_LIMITED(log_target, "dezuvodo: refused folder {}: too many folders made in the last minute",
                          core::log_excerpt(name));
        co_return co_await ex.send(ex.empty(http::status::too_many_requests));
    }
    const auto base = upload_base(run);
    auto made = make_upload_folder(base, name);
    if (!made && made.error() == std::errc::filename_too_long) co_return co_await refuse_too_long_name(ex, name);
    if (!made) {
        TLOG_ERROR_LIMITED(log_target, "dezuvodo: creating folder {} in {} failed: {}", core::log_excerpt(name),
                           base.string(), made.error().message());
        co_return co_await ex.send(ex.empty(http::status::internal_server_error));
    }
    TLOG_INFO_LIMITED(log_target, "dezuvodo: folder {}", core::log_excerpt((base / *made).string()));
    run.made_folders.add(base / *made);
    co_return co_await ex.send(ex.response(http::status::ok, "text/plain; charset=utf-8", *made));
}

asio::awaitable<void> sweep_made_folders(std::shared_ptr<RunState> run) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (;;) {
        timer.expires_after(run->context.hooks.made_folder_sweep_period);
        co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
        const auto removed = co_await on_executor(run->blocking, [&run] { return run->made_folders.sweep(); });
        if (removed > 0)
            TLOG_INFO_LIMITED(log_target, "dezuvodo: removed {} empty upload folder{}", removed, removed == 1 ? "" : "s");
    }
}

asio::awaitable<bool> folder_done_route(Exchange& ex) {
    auto body = co_await ex.read_json_body();
    if (!body) co_return co_await ex.refuse_body(body.error());
    auto folder = read_dezuvodo_folder(*body);
    if (!folder) co_return co_await ex.refuse_body(folder.error());
    if (auto status = ex.password_status()) co_return co_await ex.send(ex.empty(*status));
    if (!ex.run->context.events.send(engine::NoticeEvent{0, done_notice(*folder)}))
        co_return co_await ex.send(ex.empty(http::status::service_unavailable));
    co_return co_await ex.send(ex.empty(http::status::no_content));
}

}  // namespace tolvane::server
