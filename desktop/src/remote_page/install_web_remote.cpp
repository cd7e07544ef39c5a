/*
 * Builds the web remote's file set once and hands the server the files from that same lasting
 * object.
 */
#include "remote_page/install_web_remote.hpp"

namespace tolvane::web_remote {

const server::WebRemoteFiles& web_remote_files() {
    static const server::WebRemoteFiles files(built_page_files(), shared_ui::embedded_asset_list());
    return files;
}

void install_web_remote() { server::set_asset_files(web_remote_files().files()); }

}  // namespace tolvane::web_remote
