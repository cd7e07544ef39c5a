#pragma once
// For tests that check page scripts in a real browser engine: loads a page in headless Chromium
// and returns the DOM it holds once its scripts have run (`--dump-dom`), or what a scenario on the
// page noted. Header only and used by tests only; the library never includes it.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace reactive::testing {

// `profile` is a fresh folder for Chromium's user data; `extra_flags` are added to the command
// line as they are (for example " --virtual-time-budget=5000"). Empty when Chromium did not run.
inline std::string headless_dump_dom(std::string_view chromium, const std::filesystem::path& page,
                                     const std::filesystem::path& profile, std::string_view extra_flags = {}) {
    const std::string command = std::string(chromium) +
                                " --headless --no-sandbox --disable-gpu --disable-background-networking"
                                " --disable-component-update --disable-sync --no-first-run" +
                                std::string(extra_flags) + " --user-data-dir=" + profile.string() +
                                " --dump-dom file://" + page.string() + " 2>/dev/null";
    std::string dump;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) dump.append(buffer.data(), n);
        ::pclose(pipe);
    }
    return dump;
}

// Writes `html` as page.html in `folder` (made afresh for the page and Chromium's profile, removed
// after) and returns the DOM as headless_dump_dom does.
inline std::string dump_page(std::string_view chromium, const std::filesystem::path& folder, std::string_view html,
                             std::string_view extra_flags = {}) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "page.html") << html;
    std::string dump = headless_dump_dom(chromium, folder / "page.html", folder / "profile", extra_flags);
    std::filesystem::remove_all(folder);
    return dump;
}

// Runs `scenario`, the body of an async function, on a page of `body_html` (elements, and scripts
// that set the stage; both may call note(text) to add a line to the result). A throw ends the
// scenario with the line "failure: <error>". The lines joined by "\n"; none when the page gave
// nothing back (Chromium did not run).
inline std::optional<std::string> run_noted_scenario(std::string_view chromium, const std::filesystem::path& folder,
                                                     std::string_view body_html, std::string_view scenario,
                                                     std::string_view extra_flags = {}) {
    std::string page = R"html(<!doctype html><html><head><meta charset="utf-8"><script>
const lines = [];
const note = (text) => lines.push(text);
</script></head><body>)html";
    page += body_html;
    page += "<script>\n(async () => {\ntry {\n";
    page += scenario;
    page += R"js(
} catch (e) { note('failure: ' + e); }
const out = document.createElement('pre');
out.id = 'out';
out.textContent = lines.join('\n');
document.body.appendChild(out);
})();
</script></body></html>)js";
    const std::string dump = dump_page(chromium, folder, page, extra_flags);
    const std::string open = "<pre id=\"out\">";
    const std::size_t start = dump.find(open);
    if (start == std::string::npos) return std::nullopt;
    const std::size_t end = dump.find("</pre>", start);
    std::string text = dump.substr(start + open.size(), end - start - open.size());
    // The dump escapes the text; the notes only ever hold "&" and "<" from the page's values.
    for (auto [from, to] : {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace reactive::testing
