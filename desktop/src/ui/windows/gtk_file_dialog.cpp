/*
 * Opens a native GTK chooser for each request and answers through a callback once the user closes
 * it. The three public calls differ in action, multiple selection and the shape of the answer; all
 * go through show, which sets up the chooser, attaches a heap-allocated Pending to its response
 * signal and returns without waiting. on_response takes that record back, collects the paths,
 * remembers their folder and calls the answer. The remembered folder is shared by pointer, so a
 * chooser still open can write it even after the object that opened it is gone.
 */
#include "ui/windows/gtk_file_dialog.hpp"

#include <gtk/gtk.h>

#include <optional>

#include "process/file_dialog.hpp"

namespace tolvane::ui::windows {
namespace {

// Where the desk's last dialog chose a file: a dialog asked for without a start folder opens there.
using LastFolder = std::shared_ptr<std::optional<std::filesystem::path>>;

struct Pending {
    GtkFileChooserNative* chooser;
    LastFolder last_folder;
    std::function<void(std::vector<std::filesystem::path>)> done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Takes back the record that show released, so it is freed on every way out, even if the
    // answer throws. The pointer is good for one response only.
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    std::vector<std::filesystem::path> chosen;
    // Any other response, such as cancel, leaves the list empty, which the callers turn into
    // "nothing chosen".
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        for (GSList* f = files; f != nullptr; f = f->next) {
            chosen.emplace_back(static_cast<const char*>(f->data));
            // GTK hands over both the strings and the list nodes: each string is freed once its
            // path is copied, the nodes after the loop.
            g_free(f->data);
        }
        g_slist_free(files);
    }
    // Must come before the list is moved into the answer. A cancelled dialog keeps the old folder;
    // choosing /shows/a/intro.wav remembers /shows/a.
    if (!chosen.empty() && chosen.front().has_parent_path()) *pending->last_folder = chosen.front().parent_path();
    // Gives up the reference that creating the chooser returned; no parent window owns a native
    // chooser.
    g_object_unref(pending->chooser);
    pending->done(std::move(chosen));
}

void show(GtkFileChooserAction action, bool many, const platform::FileDialogRequest& request, const LastFolder& last_folder,
          std::function<void(std::vector<std::filesystem::path>)> done) {
    const std::string title = file_dialog::dialog_title(request, action == GTK_FILE_CHOOSER_ACTION_SAVE);
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), nullptr, action, nullptr, nullptr);
    GtkFileChooser* as_chooser = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_select_multiple(as_chooser, many);
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gtk_file_chooser_set_do_overwrite_confirmation(as_chooser, TRUE);
        if (!request.default_name.empty()) gtk_file_chooser_set_current_name(as_chooser, request.default_name.c_str());
    }
    if (const auto folder = file_dialog::dialog_start_folder(request, *last_folder)) {
        gtk_file_chooser_set_current_folder(as_chooser, folder->c_str());
    }
    for (const auto& filter : request.filters) {
        // The filter starts with a floating reference that the chooser takes over when it is
        // added, so it is not released here.
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (const auto& extension : filter.extensions) {
            gtk_file_filter_add_pattern(gtk_filter, file_dialog::case_insensitive_pattern(extension).c_str());
        }
        gtk_file_chooser_add_filter(as_chooser, gtk_filter);
    }
    auto* pending = new Pending{chooser, last_folder, std::move(done)};  // owned by the response handler
    g_signal_connect(chooser, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

class GtkFileDialog final : public platform::FileDialog {
public:
    void open_file(platform::FileDialogRequest request, platform::FileDialogAnswer done) override {
        show(GTK_FILE_CHOOSER_ACTION_OPEN, false, request, last_folder_, [done = std::move(done)](std::vector<std::filesystem::path> paths) {
            done(paths.empty() ? std::nullopt : std::optional(paths.front()));
        });
    }
    void save_file(platform::FileDialogRequest request, platform::FileDialogAnswer done) override {
        show(GTK_FILE_CHOOSER_ACTION_SAVE, false, request, last_folder_, [done = std::move(done)](std::vector<std::filesystem::path> paths) {
            done(paths.empty() ? std::nullopt : std::optional(paths.front()));
        });
    }
    void open_files(platform::FileDialogRequest request, platform::FileDialogMultiAnswer done) override {
        show(GTK_FILE_CHOOSER_ACTION_OPEN, true, request, last_folder_, std::move(done));
    }

private:
    LastFolder last_folder_ = std::make_shared<std::optional<std::filesystem::path>>();
};

}  // namespace

std::unique_ptr<platform::FileDialog> make_gtk_file_dialog() { return std::make_unique<GtkFileDialog>(); }

}  // namespace tolvane::ui::windows
