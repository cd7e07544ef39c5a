/*
 * Judges raw request bytes and decodes the pieces they carry. The longest path is the host filter:
 * it takes a host from the Host value or else from the target, trims and lowercases it, strips
 * brackets or port and trailing dots, then tries it as an IP literal and as a local name. The
 * helpers at the top serve several of these rules. Nothing here keeps state, so calls may come in
 * any order.
 */
#include "server/text_rules.hpp"

#include <arpa/inet.h>

#include <array>
#include <vector>

#include "core/utf8.hpp"

namespace tolvane::server {

namespace {

bool is_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point that ends `text` and its length, or 0 when the end is not valid UTF-8.
std::size_t last_char(std::string_view text, char32_t& out) noexcept {
    // Tries longer and longer tails until one decodes whole. When the text ends in C2 A0, the tail
    // A0 alone is no character, but C2 A0 gives U+00A0 with length 2.
    for (std::size_t len = 1; len <= 4 && len <= text.size(); ++len) {
        auto tail = text.substr(text.size() - len);
        if (core::utf8_decode(tail, out) == len) return len;
    }
    return 0;
}

char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with(std::string_view s, std::string_view suffix) noexcept {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The host of an absolute-form target's authority, user information and port dropped.
std::optional<std::string_view> target_host(std::string_view target) {
    auto scheme_end = target.find("://");
    if (scheme_end == std::string_view::npos || target.empty() || target.front() == '/') return std::nullopt;
    auto authority = target.substr(scheme_end + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // An IPv6 literal has colons of its own, so it is cut at its bracket, not at the last colon:
    // "[::1]:80" gives "[::1]".
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        return close == std::string_view::npos ? authority : authority.substr(0, close + 1);
    }
    if (auto colon = authority.rfind(':'); colon != std::string_view::npos) authority = authority.substr(0, colon);
    return authority;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) noexcept {
    for (;;) {
        char32_t c = 0;
        auto n = core::utf8_decode(text, c);
        if (n == 0 || !is_white_space(c)) break;
        text.remove_prefix(n);
    }
    for (;;) {
        char32_t c = 0;
        auto n = last_char(text, c);
        if (n == 0 || !is_white_space(c)) break;
        text.remove_suffix(n);
    }
    return text;
}

bool host_allowed(std::optional<std::string_view> host_header, std::string_view target) {
    std::optional<std::string_view> source;
    if (host_header) {
        bool printable = true;
        for (char ch : *host_header) {
            auto b = static_cast<unsigned char>(ch);
            if (b != '\t' && (b < 0x20 || b > 0x7E)) printable = false;
        }
        if (printable) source = *host_header;
    }
    if (!source) source = target_host(target);
    // With no host named by either source there is nothing to filter and the request passes. An
    // empty Host value still counts as a source and is refused below.
    if (!source) return true;

    std::string host(trim_unicode_space(*source));
    // Host values are ASCII in practice (non-printable ones were dropped above); non-ASCII
    // letters of an absolute target stay as they are and end up refused as foreign names.
    for (char& c : host) c = ascii_lower(c);

    std::string_view rest = host;
    if (!rest.empty() && rest.front() == '[') {
        rest.remove_prefix(1);
        rest = rest.substr(0, rest.find(']'));
    } else if (auto colon = rest.rfind(':'); colon != std::string_view::npos) {
        // Only a numeric port is dropped: "desk:80" becomes "desk", and so does "desk:", as an
        // empty port has no character to fail the test. "desk:x" stays whole.
        auto port = rest.substr(colon + 1);
        bool digits = true;
        for (char c : port) digits = digits && c >= '0' && c <= '9';
        if (digits) rest = rest.substr(0, colon);
    }
    while (!rest.empty() && rest.back() == '.') rest.remove_suffix(1);

    std::string literal(rest);
    std::array<unsigned char, 16> buffer{};
    if (inet_pton(AF_INET, literal.c_str(), buffer.data()) == 1) return true;
    if (inet_pton(AF_INET6, literal.c_str(), buffer.data()) == 1) return true;

    // Must come before the test for a dot: an empty name, as left by ":80", has none and would
    // pass as a single label.
    if (rest.empty()) return false;
    if (rest.find('.') == std::string_view::npos) return true;
    // The leading dot keeps the match on a label boundary: "desk.lan" passes, "desk.vlan" does
    // not.
    for (std::string_view suffix : {".local", ".lan", ".home", ".home.arpa", ".internal"})
        if (ends_with(rest, suffix)) return true;
    return false;
}

std::string percent_decode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Both digits must be there, so a trailing "%4" is copied as it is. Decoded bytes are not
        // read again: "%2541" becomes "%41", not "A".
        if (bytes[i] == '%' && i + 2 < bytes.size()) {
            int hi = hex_value(bytes[i + 1]);
            int lo = hex_value(bytes[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(bytes[i]);
    }
    return out;
}

bool is_json_content_type(std::string_view value) {
    auto essence = trim_unicode_space(value.substr(0, value.find(';')));
    std::string lower(essence);
    for (char& c : lower) c = ascii_lower(c);
    if (!lower.starts_with("application/")) return false;
    auto subtype = std::string_view(lower).substr(12);
    return subtype == "json" || (subtype.size() > 5 && ends_with(subtype, "+json"));
}

// Up to three of the four bytes may have been scanned before, so a `from` of 100 searches from 97.
// The length returned still counts from the start of `bytes`.
std::optional<std::size_t> header_length(std::string_view bytes, std::size_t from) noexcept {
    constexpr std::string_view blank_line = "\r\n\r\n";
    // The blank line may have begun just before where the last look ended.
    const auto end = bytes.find(blank_line, from > 3 ? from - 3 : 0);
    if (end == std::string_view::npos) return std::nullopt;
    return end + blank_line.size();
}

bool has_folded_line(std::string_view header) noexcept {
    for (auto at = header.find('\n'); at != std::string_view::npos && at + 1 < header.size();
         at = header.find('\n', at + 1))
        if (header[at + 1] == ' ' || header[at + 1] == '\t') return true;
    return false;
}

// `codings` counts the elements of all fields while `chunked` describes only the last one, so the
// result needs both: "gzip, chunked" fails on the count, ", Chunked" passes. No values at all give
// false.
bool transfer_coding_acceptable(std::span<const std::string_view> values) noexcept {
    std::size_t codings = 0;
    bool chunked = false;
    for (std::string_view value : values) {
        for (;;) {
            const auto comma = value.find(',');
            std::string_view element = value.substr(0, comma);
            while (!element.empty() && (element.front() == ' ' || element.front() == '\t')) element.remove_prefix(1);
            while (!element.empty() && (element.back() == ' ' || element.back() == '\t')) element.remove_suffix(1);
            if (!element.empty()) {
                ++codings;
                chunked = element.size() == 7;
                for (std::size_t i = 0; chunked && i < 7; ++i) chunked = ascii_lower(element[i]) == "chunked"[i];
            }
            // The loop has to end here: npos + 1 wraps to 0, so the next line would remove nothing
            // and the same element would repeat forever.
            if (comma == std::string_view::npos) break;
            value.remove_prefix(comma + 1);
        }
    }
    return codings == 1 && chunked;
}

}  // namespace tolvane::server
