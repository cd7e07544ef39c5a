/*
 * Turns the JSON text that describes the chosen files into a ChosenFiles, or into nullopt at the
 * first entry that does not fit. Folders go through folder and their files through folder_file,
 * and a nullopt from either is passed straight up. Entries are appended as they are read, so the
 * text's order is kept.
 */
#include "chosen_files.hpp"

#include <nlohmann/json.hpp>

namespace web_remote::ui {

namespace {

using Json = nlohmann::json;

std::optional<BatchFile> folder_file(const Json& j) {
    if (!j.is_object()) return std::nullopt;
    const auto name = j.find("name");
    // The type test must come before get_ref, which throws on a value that is not a string.
    if (name == j.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) return std::nullopt;
    BatchFile file{name->get<std::string>(), {}};
    // A missing dir leaves sub_folder empty; one that is present but no string, null included,
    // refuses the file.
    if (const auto dir = j.find("dir"); dir != j.end()) {
        if (!dir->is_string()) return std::nullopt;
        file.sub_folder = dir->get<std::string>();
    }
    return file;
}

std::optional<DroppedFolder> folder(const Json& j) {
    if (!j.is_object()) return std::nullopt;
    const auto name = j.find("name");
    const auto files = j.find("files");
    if (name == j.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) return std::nullopt;
    if (files == j.end() || !files->is_array()) return std::nullopt;
    DroppedFolder out{name->get<std::string>(), {}};
    for (const Json& f : *files) {
        auto file = folder_file(f);
        if (!file) return std::nullopt;
        out.files.push_back(std::move(*file));
    }
    return out;
}

}  // namespace

std::optional<ChosenFiles> parse_chosen_files(std::string_view json) {
    // The whole description or nothing: a partial list would shift the indexes into the browser's
    // file list.
    const Json j = Json::parse(json, nullptr, false);
    // With exceptions switched off in parse, malformed text arrives as a discarded value.
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    ChosenFiles out;
    // Either list may be absent: "{}" gives an empty ChosenFiles, not nullopt.
    if (const auto folders = j.find("folders"); folders != j.end()) {
        if (!folders->is_array()) return std::nullopt;
        for (const Json& f : *folders) {
            auto made = folder(f);
            if (!made) return std::nullopt;
            out.folders.push_back(std::move(*made));
        }
    }
    if (const auto files = j.find("files"); files != j.end()) {
        if (!files->is_array()) return std::nullopt;
        for (const Json& f : *files) {
            if (!f.is_string() || f.get_ref<const std::string&>().empty()) return std::nullopt;
            out.loose.push_back({f.get<std::string>(), {}});
        }
    }
    return out;
}

}  // namespace web_remote::ui
