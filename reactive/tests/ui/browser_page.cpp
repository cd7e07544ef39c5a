/*
 * Checks recorded edit batches against a real browser by building one HTML page that holds the
 * interpreter script, the batches as base64 text and a driver script. The driver swaps the
 * interpreter's send function for one that collects event bodies, runs the batches in order, then
 * does the clicks, and leaves its findings as JSON in a script element at the end of the body.
 * Chromium loads the page and hands back the resulting DOM as text, from which the root's HTML and
 * that JSON are cut by fixed markers. Builds without TOLVANE_CHROMIUM report no browser and give
 * no result.
 */
#include "browser_page.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "reactive/testing/headless_chromium.hpp"

namespace reactive::page_check {
namespace {

// Packs three bytes into 24 bits and writes them as four 6-bit indices, so bytes 1, 2, 3 give 0,
// 16, 8, 3 and the text "AQID". The driver's atob() undoes it.
std::string base64(const std::vector<std::uint8_t>& in) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // The test adds to i instead of subtracting from size(), which is unsigned and would wrap for
    // inputs under two bytes.
    for (; i + 2 < in.size(); i += 3) {
        std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        for (int s = 18; s >= 0; s -= 6) out += alphabet[(v >> s) & 63];
    }
    // One byte left over fills two characters and two '=' signs: 0xFF gives indices 63 and 48, so
    // "/w==".
    if (i + 1 == in.size()) {
        std::uint32_t v = in[i] << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Takes the first start marker and the first end marker after it. A missing marker and an empty
// stretch both give an empty string, so callers can't tell them apart.
std::string between(const std::string& text, const std::string& start, const std::string& end) {
    std::size_t a = text.find(start);
    if (a == std::string::npos) return {};
    a += start.size();
    std::size_t b = text.find(end, a);
    return b == std::string::npos ? std::string() : text.substr(a, b - a);
}

}  // namespace

bool browser_available() {
#ifdef TOLVANE_CHROMIUM
    return std::filesystem::exists(TOLVANE_CHROMIUM);
#else
    return false;
#endif
}

std::optional<BrowserResult> run_in_browser(const std::vector<std::vector<std::uint8_t>>& batches,
                                            const std::vector<std::string>& clicks) {
#ifndef TOLVANE_CHROMIUM
    (void)batches;
    (void)clicks;
    return std::nullopt;
#else
    if (!browser_available()) return std::nullopt;
    auto dir = std::filesystem::temp_directory_path() / ("tolvane-page-" + std::to_string(::getpid()) + "-" +
                                                         std::to_string(reinterpret_cast<std::uintptr_t>(&batches)));

    std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>";
    // The two divs must touch: the cut below looks for "</div><div id="end">" with nothing in
    // between.
    page += "<div id=\"main\"></div><div id=\"end\"></div><script>";
    page += read_file(TOLVANE_PAGE_SCRIPT);
    page += "</script><script>\nconst batches = [";
    // Base64 has no quote, backslash or angle bracket, so a batch can neither end its string
    // literal nor the script element.
    for (const auto& b : batches) page += "\"" + base64(b) + "\",";
    page += "];\nconst clicks = [";
    // Selectors are pasted in as they are, so they must hold no double quote, backslash or line
    // break.
    for (const auto& c : clicks) page += "\"" + c + "\",";
    page += R"js(];
const sent = [];
const interpreter = new Interpreter();
interpreter.sendSerializedEvent = (body) => { sent.push(body); return { preventDefault: false }; };
interpreter.initialize(document.getElementById("main"));
let failure = "";
try {
  for (const b of batches) interpreter.run(Uint8Array.from(atob(b), (c) => c.charCodeAt(0)));
  for (const c of clicks) {
    if (c.startsWith("type:")) {
      // Typing into a field: an input event, then Enter.
      const field = document.querySelector(c.slice(5));
      field.value = "hello";
      field.dispatchEvent(new Event("input", { bubbles: true }));
      field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", code: "Enter", bubbles: true }));
    } else {
      document.querySelector(c).click();
    }
  }
} catch (e) { failure = String(e); }
const out = document.createElement("script");
out.type = "application/json";
out.id = "events";
const queries = {
  rect: interpreter.getClientRect(1),
  scroll: [interpreter.getScrollLeft(1), interpreter.getScrollTop(1)],
  focus: interpreter.setFocus(1, true),
  textRect: interpreter.getClientRect(9999) === undefined,
  // The nodes the interpreter still holds: a removed subtree must leave its table whole.
  nodes: interpreter.nodes.size,
  // A table that held ids 0 to 4999 and now holds 0 and 4321 keeps two blocks of them.
  table: (() => {
    const t = new NodeTable();
    for (let id = 0; id < 5000; id++) t.set(id, { id });
    t.set(7, { id: 7 });
    for (let id = 1; id < 5000; id++) if (id !== 4321) t.delete(id);
    t.delete(17);
    t.delete(104321);
    return [t.size, Object.keys(t.blocks).length, t.get(0).id, t.get(4321).id, t.get(17) === undefined];
  })(),
};
out.textContent = JSON.stringify({ failure, sent, queries });
document.body.appendChild(out);
</script></body></html>)js";
    const std::string dump = reactive::testing::dump_page(TOLVANE_CHROMIUM, dir, page);
    if (dump.empty()) return std::nullopt;
    BrowserResult result;
    result.main_html = between(dump, "<div id=\"main\">", "</div><div id=\"end\">");
    // The attributes stand in the order the driver sets them, type before id; swapping those two
    // lines there would break this marker.
    result.events_json = between(dump, "<script type=\"application/json\" id=\"events\">", "</script>");
    return result;
#endif
}

}  // namespace reactive::page_check
