// Replies of another desk's server arrive as raw bytes; the send client reads a status and a
// body from them. Whatever arrives, the body is valid UTF-8 and shorter than three times the input
// (each bad byte becomes one U+FFFD), and a parsed reply never reads past the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/utf8.hpp"
#include "engine/send/http_client.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    auto reply = tolvane::engine::send::parse_http_reply(raw);
    if (reply) {
        if (!core::is_valid_utf8(reply->body) || reply->body.size() > 3 * size) __builtin_trap();
        (void)tolvane::engine::send::reply_failure_text(*reply);
    } else if (reply.error() != "not an HTTP reply") {
        __builtin_trap();
    }
    return 0;
}
