/*
 * Carries a page's file dialog request from a base64 header to a FileDialogRequest and back to
 * JSON, and supplies what is needed in between. The accept list becomes a DialogFilter, chosen
 * paths become FileRecords read from disk, and merge_chosen_files puts those into the form values
 * under the input's name. Separately, match_dropped_path ties a path the page reports to a real
 * one, and DiskFile answers questions about a file by asking the disk at each call, with the
 * whole-file read done on the blocking pool.
 */
#include "webview_shell/file_upload.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <filesystem>
#include <system_error>

#include "core/base64.hpp"
#include "core/read_regular_file.hpp"
#include "core/utf8.hpp"
#include "webview_shell/assets.hpp"

namespace webview_shell {
namespace {

using nlohmann::json;

core::expected<std::uint64_t, std::string> read_u64(const json& v, const char* key) {
    // The parser marks only non-negative integers that fit 64 bits as unsigned, so -1, 1.0 and
    // larger numbers are all refused here.
    if (!v.is_number_unsigned()) return core::unexpected(std::string("invalid type for `") + key + "`");
    return v.get<std::uint64_t>();
}

// There are two kinds of "nothing" here: a JSON null is a valid answer and gives an empty
// optional, while a malformed record gives an error.
core::expected<std::optional<FileRecord>, std::string> read_record(const json& v) {
    if (v.is_null()) return std::optional<FileRecord>{};
    const json *path = nullptr, *size = nullptr, *modified = nullptr, *type = nullptr;
    // The array form is positional: path, size, last_modified, then an optional content_type.
    // Later elements are not read.
    if (v.is_array()) {
        if (v.size() < 3) return core::unexpected(std::string("invalid length, expected 5 elements"));
        path = &v[0];
        size = &v[1];
        modified = &v[2];
        if (v.size() > 3) type = &v[3];
    } else if (v.is_object()) {
        auto get = [&](const char* k) -> const json* { auto it = v.find(k); return it == v.end() ? nullptr : &*it; };
        path = get("path");
        size = get("size");
        modified = get("last_modified");
        type = get("content_type");
        if (!path) return core::unexpected(std::string("missing field `path`"));
        if (!size) return core::unexpected(std::string("missing field `size`"));
        if (!modified) return core::unexpected(std::string("missing field `last_modified`"));
    } else {
        return core::unexpected(std::string("expected a file record"));
    }
    if (!path->is_string()) return core::unexpected(std::string("invalid type for `path`"));
    FileRecord r;
    r.path = path->get<std::string>();
    auto s = read_u64(*size, "size");
    if (!s) return core::unexpected(s.error());
    auto m = read_u64(*modified, "last_modified");
    if (!m) return core::unexpected(m.error());
    r.size = *s;
    r.last_modified = *m;
    // An absent content type and a null one mean the same; only a present value of another type is
    // an error.
    if (type && !type->is_null()) {
        if (!type->is_string()) return core::unexpected(std::string("invalid type for `content_type`"));
        r.content_type = type->get<std::string>();
    }
    return std::optional<FileRecord>(std::move(r));
}

// The epoch of file_clock differs between standard libraries, so the time is moved to the system
// clock before milliseconds are counted.
std::uint64_t unix_ms(std::filesystem::file_time_type t) {
    auto since = std::chrono::file_clock::to_sys(t).time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // Times before 1970 are negative and would wrap to huge unsigned values, so they become 0.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace

// Parses strictly and stops at the first fault, so a caller gets either a complete request or one
// message naming the problem. Only accept may be left out or null. Form values keep their order,
// and repeated keys are kept as separate entries.
core::expected<FileDialogRequest, std::string> read_file_dialog_request(std::string_view text) {
    json v = json::parse(text.begin(), text.end(), nullptr, false);
    if (v.is_discarded() || !v.is_object()) return core::unexpected(std::string("expected a JSON object"));
    FileDialogRequest r;
    if (auto a = v.find("accept"); a != v.end() && !a->is_null()) {
        if (!a->is_string()) return core::unexpected(std::string("invalid type for `accept`"));
        r.accept = a->get<std::string>();
    }
    // Presence is checked before the lookups below because operator[] on a mutable object inserts
    // a null for a missing key, and the caller would then hear of a wrong type instead of a
    // missing field.
    for (const char* key : {"multiple", "directory", "event", "target", "bubbles", "target_name", "values"})
        if (!v.contains(key)) return core::unexpected(std::string("missing field `") + key + "`");
    if (!v["multiple"].is_boolean() || !v["directory"].is_boolean() || !v["bubbles"].is_boolean() ||
        !v["event"].is_string() || !v["target_name"].is_string() || !v["values"].is_array())
        return core::unexpected(std::string("invalid type"));
    auto target = read_u64(v["target"], "target");
    if (!target) return core::unexpected(target.error());
    r.multiple = v["multiple"].get<bool>();
    r.directory = v["directory"].get<bool>();
    r.bubbles = v["bubbles"].get<bool>();
    r.event = v["event"].get<std::string>();
    r.target = *target;
    r.target_name = v["target_name"].get<std::string>();
    for (const json& e : v["values"]) {
        if (!e.is_object() || !e.contains("key") || !e["key"].is_string())
            return core::unexpected(std::string("invalid form value entry"));
        FormValueEntry entry{e["key"].get<std::string>(), std::nullopt, std::nullopt};
        if (auto t = e.find("text"); t != e.end() && !t->is_null()) {
            if (!t->is_string()) return core::unexpected(std::string("invalid type for `text`"));
            entry.text = t->get<std::string>();
        }
        // A null needs no test here, unlike for text: read_record turns it into an empty optional.
        if (auto f = e.find("file"); f != e.end()) {
            auto rec = read_record(*f);
            if (!rec) return core::unexpected(rec.error());
            entry.file = std::move(*rec);
        }
        r.values.push_back(std::move(entry));
    }
    return r;
}

// Writes a form that read_file_dialog_request can read back. Absent optionals are written as
// explicit nulls, so the set of keys does not depend on the values.
std::string write_file_dialog_request(const FileDialogRequest& r) {
    // nlohmann's ordered_json keeps the key order the page reads in.
    nlohmann::ordered_json out;
    out["accept"] = r.accept ? nlohmann::ordered_json(*r.accept) : nlohmann::ordered_json(nullptr);
    out["multiple"] = r.multiple;
    out["directory"] = r.directory;
    out["event"] = r.event;
    out["target"] = r.target;
    out["bubbles"] = r.bubbles;
    out["target_name"] = r.target_name;
    out["values"] = nlohmann::ordered_json::array();
    for (const auto& e : r.values) {
        nlohmann::ordered_json entry;
        entry["key"] = e.key;
        entry["text"] = e.text ? nlohmann::ordered_json(*e.text) : nlohmann::ordered_json(nullptr);
        if (e.file) {
            nlohmann::ordered_json f;
            f["path"] = e.file->path;
            f["size"] = e.file->size;
            f["last_modified"] = e.file->last_modified;
            f["content_type"] = e.file->content_type ? nlohmann::ordered_json(*e.file->content_type) : nlohmann::ordered_json(nullptr);
            // File contents are never sent along; the key is present but always null, and
            // read_record ignores it.
            f["contents"] = nullptr;
            entry["file"] = std::move(f);
        } else {
            entry["file"] = nullptr;
        }
        out["values"].push_back(std::move(entry));
    }
    // A path that is not UTF-8 is written with replacement characters rather than failing.
    return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Undoes the header in three steps, each with its own message: present, base64, JSON. A parse
// failure keeps the inner reason, as in "Failed to parse x-tarsin-data header as JSON: missing
// field `event`".
core::expected<FileDialogRequest, std::string> decode_file_dialog_header(std::optional<std::string_view> header) {
    if (!header) return core::unexpected(std::string("Failed to get x-tarsin-data header"));
    auto bytes = core::base64_decode_strict(*header);
    if (!bytes) return core::unexpected(std::string("Failed to decode x-tarsin-data header from base64"));
    auto request = read_file_dialog_request(*bytes);
    if (!request) return core::unexpected("Failed to parse x-tarsin-data header as JSON: " + request.error());
    return request;
}

DialogFilter dialog_filter(const std::optional<std::string>& accept) {
    DialogFilter filter;
    // Without an accept list the text ".*" yields the extension "*", which becomes the pattern
    // "*.*".
    std::string_view text = accept ? std::string_view(*accept) : std::string_view(".*");
    auto trim = [](std::string_view s) {
        auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
        while (!s.empty() && space(s.front())) s.remove_prefix(1);
        while (!s.empty() && space(s.back())) s.remove_suffix(1);
        return s;
    };
    std::size_t start = 0;
    while (true) {
        auto comma = text.find(',', start);
        // After a trailing comma start equals text.size(). Both find and substr allow that
        // position, and the last piece is simply empty.
        std::string_view piece = trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (piece.starts_with('.'))
            filter.extensions.emplace_back(piece.substr(1));
        else if (piece == "audio/*")
            filter.extensions.insert(filter.extensions.end(), {"mp3", "wav", "ogg"});
        else if (piece == "video/*")
            filter.extensions.insert(filter.extensions.end(), {"mp4", "webm"});
        else if (piece == "image/*")
            filter.extensions.insert(filter.extensions.end(), {"png", "jpg", "jpeg", "gif", "webp"});
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    for (std::size_t i = 0; i < filter.extensions.size(); ++i)
        filter.name += (i ? ", *." : "*.") + filter.extensions[i];
    return filter;
}

// Describes a path as it is on disk now. A path that does not exist or cannot be examined gives
// nothing; once it is known to exist, a failure to read its size or time only leaves that field at
// 0.
std::optional<FileRecord> file_record_of(const std::string& path) {
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return std::nullopt;
    FileRecord r;
    r.path = path;
    // Anything but a regular file, such as a chosen folder, is given size 0 without asking, since
    // file_size is meant for regular files.
    r.size = std::filesystem::is_regular_file(status) ? std::filesystem::file_size(path, ec) : 0;
    // On failure file_size returns the largest value of its type, which must not reach the record.
    if (ec) r.size = 0;
    auto t = std::filesystem::last_write_time(path, ec);
    r.last_modified = ec ? 0 : unix_ms(t);
    r.content_type = std::string(content_type_of_path(path));
    return r;
}

// Replaces the input's earlier entries with the files now chosen. Paths for which record_of
// returns nothing are skipped, so if no path yields a record the input ends with no entries at
// all.
void merge_chosen_files(FileDialogRequest& request, const std::vector<std::string>& chosen,
                        const std::function<std::optional<FileRecord>(const std::string&)>& record_of) {
    auto& values = request.values;
    // The new files go where the input's first entry stood, or at the end if it had none. With
    // keys a, f, b, f and target f the position is 1; after the erase a, b remain and the files
    // land between them.
    std::size_t position = values.size();
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i].key == request.target_name) {
            position = i;
            break;
        }
    // Nothing before position has the target key, so the erase cannot shift it, and position is
    // still within the vector afterwards.
    std::erase_if(values, [&](const FormValueEntry& e) { return e.key == request.target_name; });
    for (const auto& path : chosen) {
        auto record = record_of(path);
        if (!record) continue;
        values.insert(values.begin() + static_cast<std::ptrdiff_t>(position),
                      FormValueEntry{request.target_name, std::nullopt, std::move(*record)});
    }
}

// Finds the candidate whose last components equal the reported path. "dir/a.txt" matches
// "/home/dir/a.txt" but not "/home/mydir/a.txt", because whole components are compared. If several
// match, the first in the list wins.
std::optional<std::string> match_dropped_path(std::string_view reported, const std::vector<std::string>& candidates) {
    auto split = [](std::string_view p) {
        std::vector<std::string_view> parts;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= p.size(); ++i)
            if (i == p.size() || p[i] == '/' || p[i] == '\\') {
                // Empty components are dropped, so leading, doubled and trailing separators make
                // no difference.
                if (i > start) parts.push_back(p.substr(start, i - start));
                start = i + 1;
            }
        return parts;
    };
    auto want = split(reported);
    // An empty list would compare equal to the end of every path and pick the first candidate.
    if (want.empty()) return std::nullopt;
    for (const auto& candidate : candidates) {
        auto have = split(candidate);
        // The three-iterator std::equal below does not know where have ends, so a shorter
        // candidate must be passed over first.
        if (have.size() < want.size()) continue;
        if (std::equal(want.rbegin(), want.rend(), have.rbegin())) return candidate;
    }
    return std::nullopt;
}

std::string DiskFile::name() const {
    std::string name = std::filesystem::path(path_).filename().string();
    // A name that is not valid UTF-8 is replaced as a whole by one U+FFFD replacement character,
    // so callers always get valid UTF-8.
    return core::is_valid_utf8(name) ? name : std::string("\xEF\xBF\xBD");
}

// A file that has gone or cannot be examined reports 0, the same as an empty file.
std::uint64_t DiskFile::size() const {
    std::error_code ec;
    auto n = std::filesystem::file_size(path_, ec);
    return ec ? 0 : n;
}

std::uint64_t DiskFile::last_modified() const {
    std::error_code ec;
    auto t = std::filesystem::last_write_time(path_, ec);
    // The result is in whole seconds, unlike FileRecord::last_modified, which holds milliseconds:
    // 1500 ms gives 1 here.
    return ec ? 0 : unix_ms(t) / 1000;
}

std::string DiskFile::content_type() const { return std::string(content_type_of_path(path_)); }

namespace {
// A page holds what it reads whole in memory; the files a page is handed (shows, cue lists,
// pictures) are far smaller than this.
constexpr std::size_t max_read_whole_size = std::size_t{256} << 20;

// Blocks while it reads, so read_bytes runs it on the pool. The limit is 256 MiB and is also
// passed to reason for the message.
core::expected<std::string, std::string> read_whole_file(const std::string& path) {
    auto bytes = core::read_regular_file(path, max_read_whole_size);
    if (!bytes) return core::unexpected("cannot read " + path + ": " + bytes.error().reason(max_read_whole_size));
    return std::move(*bytes);
}
}  // namespace

runtime::Task<core::expected<std::string, std::string>> DiskFile::read_bytes(runtime::BlockingPool& pool) const {
    // The job owns its copy of the path: it outlives this DiskFile.
    std::function<core::expected<std::string, std::string>()> job = std::bind(read_whole_file, path_);
    // Two failures are layered here: an empty optional means the job gave no result because the
    // pool shut down, while an error inside it comes from the read itself.
    std::optional<core::expected<std::string, std::string>> result = co_await runtime::run_blocking(pool, std::move(job));
    if (!result) co_return core::unexpected(std::string("the blocking pool shut down"));
    co_return std::move(*result);
}

}  // namespace webview_shell
