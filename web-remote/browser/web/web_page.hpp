#pragma once
// The page's side of the in-process bridge in the browser: edit batches go to the page's
// interpreter (window.interpreter, a WebInterpreter from reactive/page/interpreter.js) and its
// messages come back through the one exported entry
//
//     const char* tolvane_page_message(const char* method, const char*
//     params_json)
//
// which answers JSON text ({"preventDefault":bool} for "user_event", else "null"; the text stays
// valid until the next call). Component scripts (reactive::eval) run in the page's query runner
// (app/page.js). WebAssembly build only; one page per program.
#include <memory>

#include "web_remote_browser/page_bridge.hpp"

namespace web_remote {

class WebPage final : public PageBridge {
public:
    // The session whose messages the exported entry hands on.
    void attach(PageEndpoint& session) { session_ = &session; }
    // Creates the interpreter on the page's root element and sends "initialize".
    void start();

    void apply_edits(std::span<const std::uint8_t> batch) override;
    void start_query(std::uint64_t id, std::string_view script) override;
    void send_to_query(std::uint64_t id, std::string_view json) override;
    std::shared_ptr<reactive::MountedElement> element(std::uint32_t id) override;
    void set_title(std::string_view title) override;
    void open_link(std::string_view href) override;
    void log(std::string_view line) override;
    void request_render() override;

    PageEndpoint* session() const { return session_; }

private:
    static void on_render(void* self);
    PageEndpoint* session_ = nullptr;
    bool render_requested_ = false;
};

}  // namespace web_remote
