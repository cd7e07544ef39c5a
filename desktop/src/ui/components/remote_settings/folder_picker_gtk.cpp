/*
 * Shows GTK's native folder dialog and reports the result through a callback. Each call puts the
 * chooser and callback in a heap record, which travels through the signal's data pointer to the
 * response handler and is freed there.
 */
#include <gtk/gtk.h>

#include <memory>
#include <utility>

#include "ui/components/remote_settings/folder_picker.hpp"

namespace tolvane::ui::components::remote_settings {
namespace {

struct Pending {
    GtkFileChooserNative* chooser;
    FolderAnswer done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Takes ownership back, so the record can serve one response only.
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    std::optional<std::filesystem::path> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        // GLib allocates the name, so it is copied into the path before being freed; a null name
        // leaves the answer empty.
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen.emplace(name);
            g_free(name);
        }
    }
    // Releases the reference that creating the chooser gave us.
    g_object_unref(pending->chooser);
    pending->done(std::move(chosen));
}

}  // namespace

FolderPicker gtk_folder_picker() {
    return [](std::optional<std::filesystem::path> start, FolderAnswer done) {
        GtkFileChooserNative* chooser =
            gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
        if (start && !start->empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start->c_str());
        // Owned by the response handler from here on.
        auto pending = std::make_unique<Pending>(Pending{chooser, std::move(done)});
        g_signal_connect(chooser, "response", G_CALLBACK(on_response), pending.release());
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    };
}

}  // namespace tolvane::ui::components::remote_settings
