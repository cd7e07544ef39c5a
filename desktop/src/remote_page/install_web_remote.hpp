#pragma once
// The web remote as the program ships it: the page program's files, built with
// Emscripten and embedded by the build (desktop/cmake/web_remote_assets.cmake),
// with the shared controls' assets. Only the program and the tests of that
// table link this.
#include "server/web_assets.hpp"

namespace tolvane::web_remote {

// The embedded page program (generated source).
server::PageFiles built_page_files();

// The whole file set, made on first use and kept for the life of the program.
const server::WebRemoteFiles& web_remote_files();

// Hands the file set to the remote server; called before the server first
// starts.
void install_web_remote();

}  // namespace tolvane::web_remote
