// Host headers and request targets come from any client. The filter never crashes, and a host
// that ends in a foreign domain after a local-looking label is never let through.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/text_rules.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvane::server;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto cut = text.find('\n');
    const auto host = text.substr(0, cut);
    const auto target = cut == std::string_view::npos ? std::string_view("/") : text.substr(cut + 1);
    (void)host_allowed(host, target);
    (void)host_allowed(std::nullopt, target);
    // Any label followed by ".example.com" is a foreign name.
    std::string foreign;
    for (char c : host)
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') foreign.push_back(c);
    foreign += "x.example.com";
    if (host_allowed(std::string_view(foreign), "/")) __builtin_trap();
    return 0;
}
