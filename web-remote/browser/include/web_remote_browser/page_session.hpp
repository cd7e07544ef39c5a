#pragma once
// The runtime side of the page program's in-process bridge: the web remote's C++ UI mounted in a
// VirtualDom whose edit batches the page's interpreter (reactive/page/interpreter.js) applies in
// the same process, without a socket. The interpreter hands back page messages, each as a method
// and its params (JSON text):
//
//   "user_event"    {"name","element","bubbles","data"}; answers {"preventDefault":bool}
//   "initialize"    the root element is ready: the first render follows
//   "query"         {"id","data":{"method":"return"|"return_error"|"send"|"drop","data"}}:
//                   a component's script (reactive::eval) answering
//   "browser_open"  {"href"}: only http, https and mailto links leave the page
//   "js_error"      a script error, logged
// Anything else answers "null".
//
// Renders never run inside a message: a change asks the bridge for a render (request_render), which
// the page runs from its own loop turn. The page holds the events it raises while the program calls
// into it; should one still arrive while a batch is being applied, it waits here until the render
// has finished. UI thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reactive/virtual_dom.hpp"
#include "runtime/executor.hpp"
#include "web_remote_browser/page_bridge.hpp"

namespace web_remote {

class PageSession final : public PageEndpoint {
public:
    // The page's document (reactive::DocumentHandle) is provided at the root; `prepare` may provide
    // more root contexts before anything renders.
    PageSession(runtime::UiExecutor& executor, reactive::VNode root, PageBridge& page,
                const std::function<void(reactive::VirtualDom&)>& prepare = {});
    ~PageSession();
    PageSession(const PageSession&) = delete;
    PageSession& operator=(const PageSession&) = delete;

    // One page message; returns its JSON answer.
    std::string handle_message(std::string_view method, std::string_view params) override;
    // Runs ready tasks and renders what changed, as one batch per pass, until nothing is due.
    // Before "initialize" it renders nothing.
    void render() override;

    reactive::VirtualDom& dom() { return *dom_; }
    // Queries whose page side has not yet let go of them.
    std::size_t open_queries() const;

    class Queries;

private:
    bool dispatch(std::string_view params);
    void flush(reactive::EditBatchWriter& writer);

    PageBridge& page_;
    std::unique_ptr<Queries> queries_;
    std::unique_ptr<reactive::VirtualDom> dom_;
    bool initialized_ = false;
    bool built_ = false;
    bool rendering_ = false;
    std::vector<std::string> held_events_;  // reported while a batch was being applied
};

}  // namespace web_remote
