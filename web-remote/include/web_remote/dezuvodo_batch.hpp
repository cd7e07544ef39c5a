#pragma once
// The order of requests in which the web remote sends a DeZuVodo batch, and what it makes of the
// answers. The page's user picks or drops loose files and folders:
// - each dropped top-level folder: POST /api/dezuvodo/folder for a fresh folder on the desk, then
//   every file of it through POST /api/dezuvodo/upload with "x-file-dir" (the folder the desk
//   answered, then the file's sub-folders); once all folders are sent, one
//   POST /api/dezuvodo/folder/done with every made folder's name (joined by ", ") and the number
//   of files saved in them;
// - loose files: one upload each ("x-file-name" only), then one POST /api/dezuvodo/add with the
//   names the desk saved them under and the mode.
// One request at a time. A 401, a 429 or a broken connection (status 0) ends the batch, and so
// does a 507 (the desk's disk is full: later files cannot land either); a 415 refuses one file
// and the batch goes on.
//
// `DezuVodoBatch` is a step machine, so it runs the same under any HTTP client: the page asks
// `next()` for a request, sends it, hands the answer to `answer()`, and so on until `next()` has
// none. Upload requests name their file by index; the page streams that file's bytes as the body.
// UI thread only.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "remote_protocol/remote_messages.hpp"

namespace web_remote {

// One file of the batch: its name and, inside a dropped folder, the sub-folders between the
// dropped folder and the file ('/'-separated, empty for a file directly in it).
struct BatchFile {
    std::string name;
    std::string sub_folder;
};

struct DroppedFolder {
    std::string name;
    std::vector<BatchFile> files;
};

struct BatchRequest {
    std::string path;                                          // e.g. "/api/dezuvodo/upload"
    std::vector<std::pair<std::string, std::string>> headers;  // in order
    std::string json_body;                                     // empty for an upload
    std::optional<std::size_t> file;                           // upload: the file's index in `files()`
    friend bool operator==(const BatchRequest&, const BatchRequest&) = default;
};

struct BatchAnswer {
    int status = 0;    // 0: no answer (the connection broke)
    std::string body;  // the saved file name or made folder name on success
};

enum class BatchStop : std::uint8_t { None, WrongPassword, Throttled, Disconnected, DiskFull };

struct BatchProgress {
    std::size_t sent = 0;   // files answered so far, saved or not
    std::size_t total = 0;  // files in the batch
};

class DezuVodoBatch {
public:
    // `password`: the stored remote password, empty for none.
    DezuVodoBatch(std::vector<DroppedFolder> folders, std::vector<BatchFile> loose_files, remote_protocol::DezuVodoMode mode,
                  std::string password);

    // Every file of the batch: the folders' files in order, then the loose files.
    const std::vector<BatchFile>& files() const noexcept { return files_; }

    std::optional<BatchRequest> next() const;
    void answer(const BatchAnswer& answer);

    bool finished() const noexcept { return step_ >= steps_.size() || stop_ != BatchStop::None; }
    BatchStop stopped() const noexcept { return stop_; }
    BatchProgress progress() const noexcept { return {answered_files_, files_.size()}; }
    // The files the desk refused for their type (415), by name.
    const std::vector<std::string>& refused() const noexcept { return refused_; }
    // Files that failed otherwise (the desk could not save them).
    const std::vector<std::string>& failed() const noexcept { return failed_; }
    // What the page tells the user once the batch has ended, one notice per line.
    std::vector<std::string> notices() const;

private:
    enum class StepKind : std::uint8_t { MakeFolder, Upload, FolderDone, Add };
    struct Step {
        StepKind kind;
        std::size_t index = 0;              // MakeFolder: folder; Upload: file
        std::optional<std::size_t> folder;  // Upload: its dropped folder
    };
    bool skipped(const Step& step) const;
    void advance();
    std::vector<std::pair<std::string, std::string>> guarded_headers() const;

    std::vector<DroppedFolder> folders_;
    std::vector<BatchFile> files_;
    remote_protocol::DezuVodoMode mode_;
    std::string password_;
    std::vector<Step> steps_;
    std::size_t step_ = 0;

    std::vector<std::optional<std::string>> made_folders_;  // per dropped folder: the desk's name
    std::vector<std::string> saved_loose_;
    std::size_t saved_in_folders_ = 0;
    std::size_t answered_files_ = 0;
    std::vector<std::string> refused_;
    std::vector<std::string> failed_;
    std::vector<std::string> other_notices_;
    BatchStop stop_ = BatchStop::None;
};

}  // namespace web_remote
