#include "ui/windows/gtk_file_dialog.hpp"

#include <gtk/gtk.h>

#include "process/file_dialog.hpp"

namespace tolvane::ui::windows {
namespace {

struct Pending {
    GtkFileChooserNative* chooser;
    std::function<void(std::vector<std::filesystem::path>)> done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    std::vector<std::filesystem::path> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        for (GSList* f = files; f != nullptr; f = f->next) {
            chosen.emplace_back(static_cast<const char*>(f->data));
            g_free(f->data);
        }
        g_slist_free(files);
    }
    g_object_unref(pending->chooser);
    pending->done(std::move(chosen));
}

void show(GtkFileChooserAction action, bool many, const platform::FileDialogRequest& request,
          std::function<void(std::vector<std::filesystem::path>)> done) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(nullptr, nullptr, action, nullptr, nullptr);
    GtkFileChooser* as_chooser = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_select_multiple(as_chooser, many);
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gtk_file_chooser_set_do_overwrite_confirmation(as_chooser, TRUE);
        if (!request.default_name.empty()) gtk_file_chooser_set_current_name(as_chooser, request.default_name.c_str());
    }
    if (request.start_folder) gtk_file_chooser_set_current_folder(as_chooser, request.start_folder->c_str());
    for (const auto& filter : request.filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (const auto& extension : filter.extensions) {
            gtk_file_filter_add_pattern(gtk_filter, file_dialog::case_insensitive_pattern(extension).c_str());
        }
        gtk_file_chooser_add_filter(as_chooser, gtk_filter);
    }
    auto* pending = new Pending{chooser, std::move(done)};  // owned by the response handler
    g_signal_connect(chooser, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

class GtkFileDialog final : public platform::FileDialog {
public:
    void open_file(platform::FileDialogRequest request, platform::FileDialogAnswer done) override {
        show(GTK_FILE_CHOOSER_ACTION_OPEN, false, request, [done = std::move(done)](std::vector<std::filesystem::path> paths) {
            done(paths.empty() ? std::nullopt : std::optional(paths.front()));
        });
    }
    void save_file(platform::FileDialogRequest request, platform::FileDialogAnswer done) override {
        show(GTK_FILE_CHOOSER_ACTION_SAVE, false, request, [done = std::move(done)](std::vector<std::filesystem::path> paths) {
            done(paths.empty() ? std::nullopt : std::optional(paths.front()));
        });
    }
    void open_files(platform::FileDialogRequest request, platform::FileDialogMultiAnswer done) override {
        show(GTK_FILE_CHOOSER_ACTION_OPEN, true, request, std::move(done));
    }
};

}  // namespace

std::unique_ptr<platform::FileDialog> make_gtk_file_dialog() { return std::make_unique<GtkFileDialog>(); }

}  // namespace tolvane::ui::windows
