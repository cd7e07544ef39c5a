/*
 * Carries the program's calls to the page's JavaScript and the page's messages back into the
 * session. The EM_JS functions at the top hold the JavaScript; WebPage and the element handles it
 * gives out pass them ids, numbers and text in linear memory. Messages come the other way through
 * the exported C function at the end, which finds the page through a file-wide pointer that
 * start() sets. Rendering is put off to a browser timeout, so several requests end in one render.
 */
#include "web_page.hpp"

#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>

#include <string>

#include "reactive/scroll_names.hpp"

namespace web_remote {
namespace {

// clang-format off
// The element queries answer at once: the page is in this process. Those that can make the page
// raise events (scrolling, focus) and component scripts run as calls from the program, so those
// events wait until the program has returned (WebInterpreter.whileBusy).
EM_JS(double, js_element_number, (int id, int what), {
    const it = window.interpreter;
    let v;
    switch (what) {
        case 0: v = it.getScrollLeft(id); break;
        case 1: v = it.getScrollTop(id); break;
        case 2: v = it.getScrollWidth(id); break;
        case 3: v = it.getScrollHeight(id); break;
        default: {
            const n = it.htmlElement(id);
            if (!n) return NaN;
            const r = n.getBoundingClientRect();
            // The rectangle selectors start at 4, so 6 picks entry 2, the width.
            v = [r.x, r.y, r.width, r.height][what - 4];
        }
    }
    return v === undefined ? NaN : v;
});
EM_JS(int, js_element_scroll_into_view, (int id, const char* behavior, const char* vertical, const char* horizontal), {
    const options = { behavior: UTF8ToString(behavior), vertical: UTF8ToString(vertical),
                      horizontal: UTF8ToString(horizontal) };
    return window.interpreter.whileBusy(() => window.interpreter.scrollTo(id, options)) ? 1 : 0;
});
EM_JS(int, js_element_scroll, (int id, double x, double y, const char* behavior), {
    const how = UTF8ToString(behavior);
    return window.interpreter.whileBusy(() => window.interpreter.scroll(id, x, y, how)) ? 1 : 0;
});
EM_JS(int, js_element_focus, (int id, int focus), {
    return window.interpreter.whileBusy(() => window.interpreter.setFocus(id, focus !== 0)) ? 1 : 0;
});

EM_JS(void, js_apply_edits, (const std::uint8_t* bytes, std::size_t length), {
    // A copy: the page may call into the module (and grow its memory) while the batch is read.
    window.interpreter.run(HEAPU8.slice(bytes, bytes + length));
});
// The id crosses as a double, which holds whole numbers exactly up to 2^53. The length goes along
// because a string_view need not end in a zero byte.
EM_JS(void, js_start_query, (double id, const char* script, std::size_t length), {
    const text = UTF8ToString(script, length);
    window.interpreter.whileBusy(() => Module.remoteQueries.start(id, text));
});
EM_JS(void, js_send_to_query, (double id, const char* json, std::size_t length), {
    Module.remoteQueries.hostSend(id, UTF8ToString(json, length));
});
EM_JS(void, js_set_title, (const char* title, std::size_t length), { document.title = UTF8ToString(title, length); });
EM_JS(void, js_open_link, (const char* href, std::size_t length), {
    window.open(UTF8ToString(href, length), "_blank", "noopener");
});
EM_JS(void, js_log, (const char* line, std::size_t length), { console.log(UTF8ToString(line, length)); });
EM_JS(void, js_start_page, (), { Module.remoteStartPage(); });
// clang-format on

using reactive::ElementResult;
using reactive::OperationFailed;

OperationFailed failed_to_query() { return {"Failed to query the element", "FailedToQuery"}; }


class WebElement final : public reactive::MountedElement {
public:
    explicit WebElement(std::uint32_t id) : id_(id) {}
    std::uint32_t id() const override { return id_; }
    // The any holds a std::uint32_t, so an any_cast has to name exactly that type.
    std::any as_any() override { return id_; }

    ElementResult<std::pair<double, double>> scroll_offset() override { co_return pair(0, 1); }
    ElementResult<std::pair<double, double>> scroll_size() override { co_return pair(2, 3); }
    ElementResult<reactive::ClientRect> client_rect() override {
        const double x = number(4);
        // Only NaN differs from itself. A missing element gives NaN for every rectangle selector,
        // so testing x covers the other three, which are read without suspending in between.
        if (x != x) co_return core::unexpected(failed_to_query());
        co_return reactive::ClientRect{x, number(5), number(6), number(7)};
    }
    ElementResult<void> scroll_into_view(reactive::ScrollIntoViewOptions o) override {
        if (!js_element_scroll_into_view(static_cast<int>(id_), reactive::scroll_behavior_name(o.behavior),
                                         reactive::scroll_align_name(o.vertical), reactive::scroll_align_name(o.horizontal)))
            co_return core::unexpected(failed_to_query());
        co_return core::expected<void, OperationFailed>{};
    }
    ElementResult<void> scroll(double x, double y, reactive::ScrollBehavior behavior) override {
        if (!js_element_scroll(static_cast<int>(id_), x, y, reactive::scroll_behavior_name(behavior)))
            co_return core::unexpected(failed_to_query());
        co_return core::expected<void, OperationFailed>{};
    }
    ElementResult<void> set_focus(bool focus) override {
        if (!js_element_focus(static_cast<int>(id_), focus ? 1 : 0)) co_return core::unexpected(failed_to_query());
        co_return core::expected<void, OperationFailed>{};
    }

private:
    double number(int what) const { return js_element_number(static_cast<int>(id_), what); }
    // Reads both selectors and fails if either is NaN, so a caller never gets half a pair.
    core::expected<std::pair<double, double>, OperationFailed> pair(int a, int b) const {
        const double x = number(a), y = number(b);
        if (x != x || y != y) return core::unexpected(failed_to_query());
        return std::pair{x, y};
    }
    std::uint32_t id_;
};

// The exported entry is a plain C function with no object of its own, so it reaches the page
// through this pointer.
WebPage* the_page = nullptr;

}  // namespace

void WebPage::start() {
    // Set before the page starts: a message sent while js_start_page runs would otherwise be
    // answered "null" and not reach the session. For the same reason attach() has to come before
    // start().
    the_page = this;
    js_start_page();
}

void WebPage::apply_edits(std::span<const std::uint8_t> batch) { js_apply_edits(batch.data(), batch.size()); }

void WebPage::start_query(std::uint64_t id, std::string_view script) {
    js_start_query(static_cast<double>(id), script.data(), script.size());
}

void WebPage::send_to_query(std::uint64_t id, std::string_view json) {
    js_send_to_query(static_cast<double>(id), json.data(), json.size());
}

// Makes a handle without looking the id up; an id the page doesn't know shows up later, as a
// failed query.
std::shared_ptr<reactive::MountedElement> WebPage::element(std::uint32_t id) {
    return std::make_shared<WebElement>(id);
}

void WebPage::set_title(std::string_view title) { js_set_title(title.data(), title.size()); }
void WebPage::open_link(std::string_view href) { js_open_link(href.data(), href.size()); }
void WebPage::log(std::string_view line) { js_log(line.data(), line.size()); }

void WebPage::request_render() {
    // One timeout at a time: three requests before it fires still give one render.
    if (render_requested_) return;
    render_requested_ = true;
    // The timeout keeps a bare pointer, so the page object must still exist when it fires.
    emscripten_set_timeout(&WebPage::on_render, 0, this);
}

void WebPage::on_render(void* self) {
    auto& page = *static_cast<WebPage*>(self);
    // Cleared before rendering, so a request made during render() schedules another pass; cleared
    // afterwards, that request would be lost.
    page.render_requested_ = false;
    if (page.session_) page.session_->render();
}

}  // namespace web_remote

extern "C" EMSCRIPTEN_KEEPALIVE const char* tolvane_page_message(const char* method, const char* params) {
    // Static so that the returned pointer outlives the call; the next answer overwrites the text,
    // so the caller must copy it first.
    static std::string answer;
    using web_remote::the_page;
    if (!the_page || !the_page->session()) return "null";
    answer = the_page->session()->handle_message(method, params);
    return answer.c_str();
}
