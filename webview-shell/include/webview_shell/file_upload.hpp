#pragma once
// Files between the page and the application: the file records of form values, the file-dialog
// request of a file input, desktop drops (FileDropState) and DiskFile, the path-only file object
// components get. UI thread, except DiskFile's reads, which run on the blocking pool.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.hpp"
#include "runtime/blocking_pool.hpp"
#include "runtime/task.hpp"

namespace webview_shell {

struct FileRecord {
    std::string path;
    std::uint64_t size = 0;
    std::uint64_t last_modified = 0;  // milliseconds since 1970
    std::optional<std::string> content_type;
};

struct FormValueEntry {
    std::string key;
    std::optional<std::string> text;
    std::optional<FileRecord> file;
};

struct FileDialogRequest {
    std::optional<std::string> accept;
    bool multiple = false;
    bool directory = false;
    std::string event;
    std::uint64_t target = 0;
    bool bubbles = false;
    std::string target_name;
    std::vector<FormValueEntry> values;
};

core::expected<FileDialogRequest, std::string> read_file_dialog_request(std::string_view json);
std::string write_file_dialog_request(const FileDialogRequest& request);

// Decodes the "x-tarsin-data" header; the error says which step failed.
core::expected<FileDialogRequest, std::string> decode_file_dialog_header(std::optional<std::string_view> header);

// The dialog's one filter: extensions in accept order (duplicates kept) and its name
// ("*.wav, *.mp3"). No accept attribute means every file ("*").
struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;
};
DialogFilter dialog_filter(const std::optional<std::string>& accept);

// The file's record as the dialog reply carries it; none when the file has gone.
std::optional<FileRecord> file_record_of(const std::string& path);

// Replaces the target's entries by the chosen files, inserted where the first target entry was
// (or at the end), each at that same position, so they end up in reverse dialog order. A chosen
// file that has vanished is skipped: the page still gets its answer.
void merge_chosen_files(FileDialogRequest& request, const std::vector<std::string>& chosen,
                        const std::function<std::optional<FileRecord>(const std::string&)>& record_of = file_record_of);

// The paths of the desktop drag over a window. Cleared when the drag leaves and once its drop
// has been dispatched, so a later drag inside the page never reports stale desktop files.
class FileDropState {
public:
    void set(std::vector<std::string> paths) { paths_ = std::move(paths); }
    void clear() { paths_.clear(); }
    const std::vector<std::string>& paths() const { return paths_; }

private:
    std::vector<std::string> paths_;
};

// The first of `candidates` whose trailing path components equal all of `reported`'s (both
// separators; components compared whole), else none.
std::optional<std::string> match_dropped_path(std::string_view reported, const std::vector<std::string>& candidates);

// A file object that holds only its path; metadata is read each time it is asked for.
class DiskFile {
public:
    explicit DiskFile(std::string path) : path_(std::move(path)) {}
    std::string name() const;
    std::uint64_t size() const;           // 0 when the metadata cannot be read
    std::uint64_t last_modified() const;  // whole seconds since 1970; 0 when unknown
    const std::string& path() const { return path_; }
    std::string content_type() const;
    // Reads the whole file on the blocking pool (never on the UI thread).
    runtime::Task<core::expected<std::string, std::string>> read_bytes(runtime::BlockingPool& pool) const;

private:
    std::string path_;
};

}  // namespace webview_shell
