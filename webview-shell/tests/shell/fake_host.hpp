#pragma once
// A WindowingHost double: windows that record what the shell does to them, a loop queue the
// test drains by hand (posted to from any thread, as the edit socket's acknowledgements are),
// and a file dialog with preset answers.
#include <deque>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "webview_shell/app.hpp"
#include "webview_shell/host.hpp"
#include "webview_shell/protocol.hpp"

namespace webview_shell::testing {

struct FakeResponder : Responder {
    std::shared_ptr<std::optional<HttpResponse>> out = std::make_shared<std::optional<HttpResponse>>();
    void respond(HttpResponse r) override { *out = std::move(r); }
};

struct FakeWebview : WebviewHost {
    WindowId window_id;
    ShellConfig config;
    bool headless;
    PageCallbacks page;
    bool visible;
    bool keep_above = false;
    int devtools_opened = 0;
    std::string title_text;
    std::vector<std::string> scripts;
    std::vector<std::string> loads;
    std::vector<bool> holds;  // every hold_input call, in order
    // Whether close() was called, and what reached the window after it (kept beyond the window's
    // own life: a teardown runs as it goes).
    struct AfterClose {
        bool closed = false;
        std::vector<std::string> calls;
    };
    std::shared_ptr<AfterClose> after_close = std::make_shared<AfterClose>();

    FakeWebview(WindowId id, const ShellConfig& c, bool h, PageCallbacks cb)
        : window_id(id), config(c), headless(h), page(std::move(cb)), visible(c.window_attributes.visible),
          title_text(c.window_attributes.title) {}
    WindowId id() const override { return window_id; }
    core::expected<void, std::string> evaluate_script(std::string s) override {
        if (after_close->closed) {
            after_close->calls.push_back("script " + s);
            return core::unexpected(std::string("the window has gone"));
        }
        scripts.push_back(std::move(s));
        return {};
    }
    void close() override { after_close->closed = true; }
    core::expected<void, std::string> load_url(std::string_view url) override {
        if (!page.on_navigation(url)) return core::unexpected(std::string("refused"));
        loads.emplace_back(url);
        return {};
    }
    void set_visible(bool v) override { visible = v; }
    void present() override {}
    std::string title() const override { return title_text; }
    void set_title(std::string t) override { title_text = std::move(t); }
    void set_keep_above(bool a) override { keep_above = a; }
    void open_devtools() override { ++devtools_opened; }
    void hold_input(bool hold) override { holds.push_back(hold); }

    // The page: a request on the scheme, answered at once.
    HttpResponse request(std::string uri, HeaderList headers = {}) {
        FakeResponder* r = new FakeResponder;
        auto out = r->out;
        page.on_scheme_request(HttpRequest{"GET", std::move(uri), std::move(headers), {}}, std::unique_ptr<Responder>(r));
        return out->value_or(HttpResponse{0, {}, "no answer"});
    }
};

struct FakeHost : WindowingHost {
    std::deque<ShellLoopEvent> queue;
    std::map<WindowId, FakeWebview*> windows;
    WindowId next_id = 100;
    std::optional<int> quit_code;
    std::vector<std::string> opened;
    std::vector<std::string> dialog_answer;

    std::unique_ptr<WebviewHost> create_window(const ShellConfig& c, bool headless, PageCallbacks cb) override {
        auto w = std::make_unique<FakeWebview>(next_id++, c, headless, std::move(cb));
        windows[w->window_id] = w.get();
        (void)w->page.on_navigation(start_url);
        return w;
    }
    bool post(ShellLoopEvent e) override {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(e));
        return true;
    }
    core::expected<void, std::string> open_external(std::string_view url) override {
        opened.emplace_back(url);
        return {};
    }
    void quit(int code) override { quit_code = code; }
    void choose_files(const FileDialogRequest&, std::function<void(std::vector<std::string>)> done) override {
        done(dialog_answer);
    }
    void drain(Shell& shell) {
        for (int guard = 0; guard < 1000; ++guard) {
            std::unique_lock lock(mutex);
            if (queue.empty()) return;
            auto e = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            shell.handle(e);
        }
    }

    std::mutex mutex;  // guards the queue
};

}  // namespace webview_shell::testing
