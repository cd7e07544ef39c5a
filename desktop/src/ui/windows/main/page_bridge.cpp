/*
 * Builds the scripts that install and remove the page's key listeners, makes the key that names
 * them, and passes what they send to a handler. The installing script stays pending on a promise,
 * which keeps its channel open for messages until the removing script resolves it. Both scripts
 * derive the same window property from the key, so they must be given the same one.
 */
#include "ui/windows/main/page_bridge.hpp"

#include <sys/random.h>

#include <fmt/core.h>

#include "core/log.hpp"
#include "ui/windows/main/log_target.hpp"

namespace tolvane::ui::windows::main {

std::string bridge_key_from_bytes(std::array<std::uint8_t, 16> bytes) {
    // Only the marked bits change: a byte 6 of ff becomes 4f and a byte 8 of ff becomes bf. The
    // array is a copy, so the caller's bytes stay as they were.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string key;
    key.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Separators go before bytes 4, 6, 8 and 10; 32 digits and 4 underscores make the 36
        // characters reserved.
        if (i == 4 || i == 6 || i == 8 || i == 10) key += '_';
        key += fmt::format("{:02x}", bytes[i]);
    }
    return key;
}

std::string random_bridge_key() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked for or be interrupted by a signal, so the loop
    // continues from what is already filled.
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Without the system's random source the key only has to differ from other bridges'.
            TLOG_WARN(log_target, "keyboard bridge: no random source, the key is taken from the clock");
            const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
            // Lowest byte first: a count of 0x0102 puts 02 in byte 0 and 01 in byte 1. Bytes 8 to
            // 15 keep what they held.
            for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(now >> (8 * i));
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    return bridge_key_from_bytes(bytes);
}

std::string key_bridge_script(std::string_view key) {
    // Doubled braces are fmt's escape for single ones; only {0} is replaced. A bridge already
    // installed under this key is removed first, or each key press would be sent twice. Key
    // listeners run in the capture phase, ahead of the page's own elements, and removal must pass
    // the same flag to find them. Key releases missed while another window had the focus are made
    // up for by sending a keyup for the modifiers on focus.
    return fmt::format(R"js(
const name = "_{0}_bridge";
if (window[name]) window[name].remove();
const takesText = () => {{
    const e = document.activeElement;
    if (!e) return false;
    if (e.isContentEditable || e.tagName === "TEXTAREA") return true;
    if (e.tagName !== "INPUT") return false;
    return !["range", "checkbox", "radio", "button"].includes((e.type || "text").toLowerCase());
}};
const keydown = (ev) => {{
    const typing = takesText();
    const code = ev.code;
    if (typing && (code === "Space" || code === "Enter")) return;
    if (!typing && (code === "Space" || code === "ArrowUp" || code === "ArrowDown" || code === "Enter")) ev.preventDefault();
    const plainArrow = (code === "ArrowUp" || code === "ArrowDown") && !ev.ctrlKey && !ev.metaKey && !ev.altKey;
    if (ev.repeat && !plainArrow) return;
    tarsin.send({{ type: "keydown", code, ctrl: ev.ctrlKey, shift: ev.shiftKey, alt: ev.altKey, meta: ev.metaKey, typing }});
}};
const keyup = (ev) => tarsin.send({{ type: "keyup", code: ev.code }});
const focus = () => {{
    for (const code of ["MetaLeft", "MetaRight", "ControlLeft", "ControlRight", "ShiftLeft", "ShiftRight", "AltLeft", "AltRight"])
        tarsin.send({{ type: "keyup", code }});
}};
const scrolled = (ev) => tarsin.send({{ type: "cueTextDidScroll", pos: ev.detail }});
window.addEventListener("keydown", keydown, true);
window.addEventListener("keyup", keyup, true);
window.addEventListener("focus", focus);
window.addEventListener("cueTextDidScroll", scrolled);
let release;
const removed = new Promise((resolve) => {{ release = resolve; }});
window[name] = {{ remove() {{
    window.removeEventListener("keydown", keydown, true);
    window.removeEventListener("keyup", keyup, true);
    window.removeEventListener("focus", focus);
    window.removeEventListener("cueTextDidScroll", scrolled);
    delete window[name];
    release(null);
}} }};
await removed;
)js",
                       key);
}

std::string remove_key_listeners_script(std::string_view key) {
    // Does nothing when the bridge is already gone, for example after a reload.
    return fmt::format(R"js(const b = window["_{0}_bridge"]; if (b) b.remove();)js", key);
}

// The shared pointer in the frame keeps the evaluation alive while waiting. The handler is a plain
// call, so the next message is not received until it returns.
runtime::Task<void> receive_bridge_messages(std::shared_ptr<reactive::Evaluator> bridge,
                                            std::function<void(const std::string&)> handler) {
    for (;;) {
        auto message = co_await bridge->recv();
        if (!message) co_return;
        handler(*message);
    }
}

}  // namespace tolvane::ui::windows::main
