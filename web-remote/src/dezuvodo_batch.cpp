/*
 * Sends dropped folders and loose files to the desk as a row of requests, one at a time. The
 * constructor lays out the steps, next() builds the request for the present step, and answer()
 * records the reply and moves on. Replies feed later steps: the names the desk gives back for
 * folders and files go into the requests that follow. next() changes nothing, so asking twice
 * gives the same request. Call next() and answer() in turn until next() gives nothing, then read
 * notices().
 */
#include "web_remote/dezuvodo_batch.hpp"

#include <nlohmann/json.hpp>

#include "web_remote/action_status.hpp"
#include "web_remote/password_header.hpp"
#include "web_remote/uri_component.hpp"

namespace web_remote {

namespace {

using Json = nlohmann::json;

// Names come from the browser's files; a stray invalid byte must not stop the batch.
std::string json_text(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

std::string count_text(std::size_t n) { return n == 1 ? "1 file" : std::to_string(n) + " files"; }

}  // namespace

// Order of steps: each folder followed by its files, one FolderDone, the loose files, then Add. A
// folder with two files plus one loose file gives MakeFolder 0, Upload 0, Upload 1, FolderDone,
// Upload 2, Add. A step's index means a folder for MakeFolder and a place in `files_` for Upload.
DezuVodoBatch::DezuVodoBatch(std::vector<DroppedFolder> folders, std::vector<BatchFile> loose_files,
                             remote_protocol::DezuVodoMode mode, std::string password)
    : folders_(std::move(folders)), mode_(mode), password_(std::move(password)) {
    // One empty entry per folder, filled once the desk has made it.
    made_folders_.resize(folders_.size());
    for (std::size_t f = 0; f < folders_.size(); ++f) {
        steps_.push_back({StepKind::MakeFolder, f, std::nullopt});
        for (const auto& file : folders_[f].files) {
            // `files_.size()` is read before the push below, so it is the index this file is about
            // to get; the two lines must stay in this order.
            steps_.push_back({StepKind::Upload, files_.size(), f});
            files_.push_back(file);
        }
    }
    if (!folders_.empty()) steps_.push_back({StepKind::FolderDone, 0, std::nullopt});
    for (auto& file : loose_files) {
        steps_.push_back({StepKind::Upload, files_.size(), std::nullopt});
        files_.push_back(std::move(file));
    }
    // The loop moved the elements' contents out but left the elements, so the vector still tells
    // whether there were loose files.
    if (!loose_files.empty()) steps_.push_back({StepKind::Add, 0, std::nullopt});
    advance();
}

// Asked when the batch reaches a step, since the result depends on the replies to earlier steps.
bool DezuVodoBatch::skipped(const Step& step) const {
    switch (step.kind) {
        case StepKind::MakeFolder:
            return false;
        // The files of a folder the desk did not make have nowhere to go.
        case StepKind::Upload:
            return step.folder && !made_folders_[*step.folder];
        // One made folder is enough, even if none of its files was saved; the request then reports
        // 0 files.
        case StepKind::FolderDone:
            for (const auto& made : made_folders_)
                if (made) return false;
            return true;
        case StepKind::Add:
            return saved_loose_.empty();
    }
    return false;
}

// Leaves `step_` on a step that is to be sent, or past the end. If the desk refused the sole
// folder, its uploads and FolderDone are all passed over in one call.
void DezuVodoBatch::advance() {
    while (step_ < steps_.size() && skipped(steps_[step_])) {
        // A skipped file counts as answered, or the count would fall short of the number of files.
        if (steps_[step_].kind == StepKind::Upload) ++answered_files_;
        ++step_;
    }
}

std::vector<std::pair<std::string, std::string>> DezuVodoBatch::guarded_headers() const {
    std::vector<std::pair<std::string, std::string>> headers;
    if (!password_.empty()) headers.emplace_back(std::string(password_header_name), password_header_value(password_));
    return headers;
}

std::optional<BatchRequest> DezuVodoBatch::next() const {
    if (finished()) return std::nullopt;
    const Step& step = steps_[step_];
    BatchRequest request;
    request.headers = guarded_headers();
    switch (step.kind) {
        case StepKind::MakeFolder:
            request.path = "/api/dezuvodo/folder";
            request.headers.emplace_back("Content-Type", "application/json");
            request.json_body = json_text(Json{{"name", folders_[step.index].name}});
            break;
        case StepKind::Upload: {
            const BatchFile& file = files_[step.index];
            request.path = "/api/dezuvodo/upload";
            request.headers.emplace_back("Content-Type", "application/octet-stream");
            request.headers.emplace_back("x-file-name", encode_uri_component(file.name));
            if (step.folder) {
                // The entry has a value here, as advance() passes over uploads whose folder was
                // not made. It is the desk's name for the folder: "A 2" with sub-folder "x" gives
                // "A 2/x", sent as "A%202%2Fx".
                std::string dir = *made_folders_[*step.folder];
                if (!file.sub_folder.empty()) dir += "/" + file.sub_folder;
                request.headers.emplace_back("x-file-dir", encode_uri_component(dir));
            }
            // The request carries the file's index in `files_`, not its contents.
            request.file = step.index;
            break;
        }
        case StepKind::FolderDone: {
            std::vector<std::string> names;
            for (const auto& made : made_folders_)
                if (made) names.push_back(*made);
            request.path = "/api/dezuvodo/folder/done";
            request.headers.emplace_back("Content-Type", "application/json");
            request.json_body = json_text(Json{{"name", joined(names)}, {"files", saved_in_folders_}});
            break;
        }
        case StepKind::Add:
            request.path = "/api/dezuvodo/add";
            request.headers.emplace_back("Content-Type", "application/json");
            // The mode's number picks its text, so the enum and the text table must keep the same
            // order. The files go under the names from the desk's upload replies, not the dropped
            // names.
            request.json_body =
                json_text(Json{{"mode", std::string(remote_protocol::dezuvodo_mode_texts[static_cast<std::size_t>(mode_)])},
                               {"files", saved_loose_}});
            break;
    }
    return request;
}

void DezuVodoBatch::answer(const BatchAnswer& answer) {
    if (finished()) return;
    const Step& step = steps_[step_];
    // These four statuses stop the batch whichever step they answer; other failures cost just
    // their own step.
    switch (answer.status) {
        case 401:
            stop_ = BatchStop::WrongPassword;
            break;
        case 429:
            stop_ = BatchStop::Throttled;
            break;
        case 0:
            stop_ = BatchStop::Disconnected;
            break;
        case 507:
            stop_ = BatchStop::DiskFull;
            break;
        default:
            break;
    }
    // Counted before the stop check, so the upload that met the stop is counted too, though its
    // name goes into none of the lists.
    if (step.kind == StepKind::Upload) ++answered_files_;
    if (stop_ != BatchStop::None) return;

    const bool ok = answer.status >= 200 && answer.status < 300;
    switch (step.kind) {
        case StepKind::MakeFolder:
            if (ok)
                made_folders_[step.index] = answer.body;
            else
                other_notices_.push_back("Folder " + folders_[step.index].name + " could not be made on the desk");
            break;
        case StepKind::Upload: {
            const std::string& name = files_[step.index].name;
            // A file in a folder needs just a count, for FolderDone. A loose file's reply body is
            // kept because Add sends it back to the desk.
            if (ok && step.folder)
                ++saved_in_folders_;
            else if (ok)
                saved_loose_.push_back(answer.body);
            else if (answer.status == 415)
                refused_.push_back(name);
            else
                failed_.push_back(name);
            break;
        }
        case StepKind::FolderDone:
            if (!ok) other_notices_.push_back("The desk did not take the folder notice");
            break;
        case StepKind::Add:
            if (answer.status == 422)
                other_notices_.push_back("None of the files could be added as cues");
            else if (!ok)
                other_notices_.push_back("The desk did not add the files");
            break;
    }
    // A failed step moves on like a good one, and advance() then drops the steps that its failure
    // made pointless.
    ++step_;
    advance();
}

std::vector<std::string> DezuVodoBatch::notices() const {
    std::vector<std::string> out;
    switch (stop_) {
        case BatchStop::None:
            break;
        case BatchStop::WrongPassword:
            out.push_back("Wrong password: the upload stopped");
            break;
        case BatchStop::Throttled:
            out.emplace_back(throttled_text);
            break;
        case BatchStop::Disconnected:
            out.push_back("Connection lost: the upload stopped");
            break;
        case BatchStop::DiskFull:
            out.push_back("The desk's disk is full: the upload stopped");
            break;
    }
    if (!refused_.empty()) out.push_back("Not an audio or project file: " + joined(refused_));
    if (!failed_.empty()) out.push_back("Not saved: " + joined(failed_));
    out.insert(out.end(), other_notices_.begin(), other_notices_.end());
    // The success line needs at least one file and no trouble of any kind. One folder "A" with
    // three files gives "3 files sent to A"; empty folders alone give no line.
    if (stop_ == BatchStop::None && refused_.empty() && failed_.empty() && other_notices_.empty() && !files_.empty()) {
        // Folders land under the names the desk made for them, which may differ from the dropped ones.
        std::vector<std::string> folders;
        for (const auto& made : made_folders_)
            if (made) folders.push_back(*made);
        out.push_back(count_text(files_.size()) + " sent" + (folders.empty() ? "" : " to " + joined(folders)));
    }
    return out;
}

}  // namespace web_remote
