#pragma once
// The files the page's user picked or dropped, as web-remote/page/files.js describes them to the
// DeZuVodo panel: a JSON text in the value of the panel's hidden input, sent with a "change" event.
//
//     {"folders": [{"name": "Show", "files": [{"name": "a.wav", "dir": "Drums"}, ...]}, ...],
//      "files": ["x.mp3", ...]}
//
// "folders": the dropped (or folder-picked) top-level folders, each with its files and, per file,
// the sub-folders between the top folder and the file ('/'-separated, "" or absent directly in it).
// "files": the loose files. The browser keeps the File objects in `window.remoteFiles` in the same
// order as DezuVodoBatch::files(): every folder's files, folder by folder, then the loose files; an
// upload request's `file` index points into it.
#include <optional>
#include <string_view>
#include <vector>

#include "web_remote/dezuvodo_batch.hpp"

namespace web_remote::ui {

struct ChosenFiles {
    std::vector<DroppedFolder> folders;
    std::vector<BatchFile> loose;
    bool empty() const noexcept { return folders.empty() && loose.empty(); }
};

// None when the text is not of that form (a file or folder without a name included).
std::optional<ChosenFiles> parse_chosen_files(std::string_view json);

}  // namespace web_remote::ui
