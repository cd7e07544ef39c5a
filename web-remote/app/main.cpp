// The web remote's page program: the remote's screens mounted in the page, the desk's state
// followed through the browser host. The page loads it as an ES module and starts it with
// createRemote({locateFile}) (see index.html); main returns and the program lives on in the page's
// event loop.
#include <memory>

#include "browser_host.hpp"
#include "reactive/component.hpp"
#include "runtime/executor.hpp"
#include "runtime/web_driver.hpp"
#include "web_page.hpp"
#include "web_remote/remote_app.hpp"
#include "web_remote_browser/page_session.hpp"
#include "web_remote_ui/screens.hpp"

namespace {

struct PageRootProps {
    friend bool operator==(const PageRootProps&, const PageRootProps&) = default;
};

reactive::Element page_root(const PageRootProps&) { return web_remote::ui::remote_root(); }

}  // namespace

int main() {
    // Everything lives as long as the page: main returns into the browser's event loop.
    static runtime::UiExecutor executor;
    static runtime::WebExecutorDriver driver(executor);
    static web_remote::BrowserRemoteHost host(executor);
    static web_remote::WebPage page;
    static web_remote::RemoteApp* app = nullptr;
    static web_remote::PageSession session(
        executor, reactive::component(page_root, PageRootProps{}), page, [](reactive::VirtualDom& dom) {
            web_remote::RemoteApp& provided = dom.provide_root_context(web_remote::RemoteApp{});
            provided.host = &host;
            provided.playback = std::make_shared<web_remote::SnapshotRowPlayback>(provided.snapshot);
            provided.dark.write(web_remote::stored_dark(host).value_or(false));
            app = &provided;
        });
    page.attach(session);
    page.start();
    host.connect(*app);
    return 0;
}
