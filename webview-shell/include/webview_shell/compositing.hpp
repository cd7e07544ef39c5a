#pragma once
// Whether the windows' pages are drawn through WebKit's GPU compositor. Without a GPU (no DRM
// render node: a virtual machine, a container, most headless servers) WebKit composites with
// Mesa's software GL, and every frame that changes anything then costs the web process tens of
// milliseconds whatever the change's size: an idle list with one moving name took a core, a
// playing cue several. Drawing the pages directly is what such a machine can afford, so the
// shell turns the compositor off there unless the user chose with WebKit's own variables
// (WEBKIT_DISABLE_COMPOSITING_MODE, WEBKIT_FORCE_COMPOSITING_MODE), which it then leaves to WebKit.
// Plain functions, any thread.
#include <filesystem>
#include <string_view>

namespace webview_shell {

enum class Compositing {
    WebKitDecides,  // a GPU is there, or the user set one of WebKit's variables
    Off,            // software GL only: pages are drawn without the compositor
};

struct CompositingFacts {
    bool user_chose = false;  // one of WebKit's compositing variables is set
    bool has_gpu = false;     // a DRM render node this process can open
};

Compositing choose_compositing(const CompositingFacts& facts) noexcept;

// Whether `dri` (normally /dev/dri) holds a render node ("renderD" and a number) that this
// process can open for reading and writing, as a GL driver must.
bool has_render_node(const std::filesystem::path& dri);

// The facts of this process: its environment and /dev/dri.
CompositingFacts compositing_facts();

std::string_view compositing_text(Compositing choice) noexcept;

}  // namespace webview_shell
