/*
 * Sorts files dropped on the cue list into one project to import and the rest to become cues, and
 * loads that project off the UI thread. The sorting and its warnings happen during the call
 * itself; the returned task then finishes the cues, loads the project and opens the window, in
 * that order. A loaded project ends up in the import store, and problems are reported as
 * notifications.
 */
#include "engine/state/import_store.hpp"

#include "engine/blocking_jobs.hpp"
#include "engine/project/media_paths.hpp"
#include "engine/state/notifications.hpp"
#include "engine/state/project_files.hpp"
#include "engine/state/show_notices.hpp"

namespace tolvane::engine::state {
namespace {

ProjectLoad load_for_import(const std::function<ProjectLoad(const std::filesystem::path&)>& loader,
                            const std::filesystem::path& path) {
    if (loader) return loader(path);
    return project::load_project_job(path);
}

// Takes the path and the opener by value, so the coroutine owns them across its waits; the store
// is only referenced and must outlive the task.
runtime::Task<void> add_load_then_open(AppStore& store, ImportLens imports, std::optional<runtime::Task<void>> adding,
                                       std::optional<std::filesystem::path> path, OpenImportWindow open_window) {
    if (adding) co_await std::move(*adding);
    if (path) co_await load_import_project(store, imports, std::move(*path));
    if (open_window) co_await open_window();
}

}  // namespace

bool is_project_file(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // The extension includes its dot, so ".TVProject" has the 10 characters asked for and matches
    // once lowered.
    if (ext.size() != 10) return false;  // ".tvproject"
    // tolower is undefined for negative values, which a plain char may hold for non-ASCII bytes,
    // hence the unsigned cast.
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".tvproject";
}

runtime::Task<void> load_import_project(AppStore& store, ImportLens imports, std::filesystem::path path) {
    // bind_front copies the loader and the path into the job, so it holds no reference to the
    // store, and the path is still here for the notices below.
    auto job = co_await run_blocking(std::bind_front(&load_for_import, store.services().load_project, path));
    // Two failures are folded into one: a job that gave no result becomes a load error, so the
    // check below covers both.
    ProjectLoad loaded = job ? std::move(*job) : ProjectLoad(core::unexpected(std::string("the load job did not finish")));
    if (!loaded) {
        push_notification(store, NotificationLevel::Error, "Failed to load project for import: " + loaded.error());
        co_return;
    }
    // A newer version only earns a warning; the import goes on.
    if (is_newer_project_version(loaded->version)) {
        push_notification(store, NotificationLevel::Warning,
                          "Imported from Tolvane " + loaded->versiondisplay +
                              "; settings this version doesn't know are left out.");
    }
    // What the reader changed of the other show is said once, as for a show opened.
    for (auto notice : {limited_values_notice(*loaded), renamed_ids_notice(*loaded)})
        if (notice) push_notification(store, NotificationLevel::Warning, path.filename().string() + ": " + *notice);
    // Comes last because it moves from the project and the path that the notices read.
    imports.update([&](ImportStore& s) { s.imported.emplace(std::move(*loaded), std::move(path)); });
}

runtime::Task<void> import_project_file(AppStore& store, ImportLens imports, std::vector<std::filesystem::path> dropped,
                                        std::optional<std::uint64_t> row, const AddFilesAsCues& add_files,
                                        OpenImportWindow open_window) {
    std::vector<std::filesystem::path> others;
    std::optional<std::filesystem::path> taken;
    for (auto& path : dropped) {
        if (!is_project_file(path)) {
            others.push_back(std::move(path));
            continue;
        }
        // With a.wav, x.tvproject and y.tvproject dropped and nothing held, x is taken, y is
        // skipped with a warning and a.wav goes to the cues. If a project is already held, x is
        // skipped too.
        if (!taken && !imports.peek().imported) {
            taken = std::move(path);
            continue;
        }
        push_notification(store, NotificationLevel::Warning,
                          "Only one project is imported at a time, skipped " + path.string());
    }
    std::optional<runtime::Task<void>> adding;
    // Called even when no other file was dropped, then with an empty list.
    if (add_files) adding.emplace(add_files(std::move(others), row));
    return add_load_then_open(store, imports, std::move(adding), std::move(taken), std::move(open_window));
}

}  // namespace tolvane::engine::state
