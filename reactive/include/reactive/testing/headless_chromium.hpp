#pragma once
// For tests that check page scripts in a real browser engine: loads a page file in headless
// Chromium and returns the DOM it holds once its scripts have run (`--dump-dom`). Header only and
// used by tests only; the library never includes it.
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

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

}  // namespace reactive::testing
