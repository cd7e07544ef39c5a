#pragma once
// The native file dialogs on Linux: GTK's file chooser in its native (portal-friendly) form,
// behind platform::FileDialog. UI thread; a dialog answers once, when it closes. Dialogs are titled
// as the desk's windows are, and one asked for without a start folder opens where the last one
// chose a file, else in the user's documents (file_dialog::dialog_start_folder).
#include <memory>

#include "platform/file_dialog.hpp"

namespace tolvane::ui::windows {

std::unique_ptr<platform::FileDialog> make_gtk_file_dialog();

}  // namespace tolvane::ui::windows
