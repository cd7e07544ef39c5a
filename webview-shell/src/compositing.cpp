/*
 * Decides whether WebKit may choose its own compositing mode or compositing is turned off.
 * compositing_facts gathers the environment and GPU facts, and choose_compositing turns them into
 * a choice without touching the system.
 */
#include "webview_shell/compositing.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace webview_shell {

Compositing choose_compositing(const CompositingFacts& facts) noexcept {
    if (facts.user_chose || facts.has_gpu) return Compositing::WebKitDecides;
    return Compositing::Off;
}

// A missing or unreadable directory sets ec, which ends the loop and counts as no GPU.
bool has_render_node(const std::filesystem::path& dri) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dri, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        constexpr std::string_view prefix = "renderD";
        // "renderD128" passes; "renderD" and "renderD12a" do not.
        if (!name.starts_with(prefix) || name.size() == prefix.size() ||
            name.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
            continue;
        // Opening the node shows that this process can really use it, which its presence alone
        // would not.
        const int fd = ::open(it->path().c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;
        ::close(fd);
        return true;
    }
    return false;
}

CompositingFacts compositing_facts() {
    // Only the presence of a variable counts, so an empty value or "0" is also a user choice.
    return {.user_chose = std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE") != nullptr ||
                          std::getenv("WEBKIT_FORCE_COMPOSITING_MODE") != nullptr,
            .has_gpu = has_render_node("/dev/dri")};
}

std::string_view compositing_text(Compositing choice) noexcept {
    switch (choice) {
        case Compositing::WebKitDecides: return "as WebKit decides";
        case Compositing::Off: return "off (no GPU: software GL would composite every frame)";
    }
    return "?";
}

}  // namespace webview_shell
