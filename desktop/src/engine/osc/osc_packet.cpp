/*
 * Turns OSC datagrams into a flat list of messages, each with at most one number, and builds
 * outgoing messages and bundles. Decoding runs from decode_osc_packet into decode_at, which calls
 * itself for the elements of a bundle and hands everything else to decode_message. A failure
 * anywhere travels straight up and rejects the whole datagram, with its offset counted from the
 * datagram's first byte. Building appends big-endian words and NUL-padded strings to a byte
 * vector, so each part ends on a multiple of 4 bytes.
 */
#include "engine/osc/osc_packet.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "engine/text.hpp"

namespace tolvane::engine::osc {
namespace {

// The length is given because the tag's final NUL belongs to it; a view made from the literal
// alone would stop after 7 characters.
constexpr std::string_view bundle_tag{"#bundle\0", 8};

// Big-endian: 00 00 01 02 gives 258. The caller must have checked that four bytes remain at `at`.
std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8) |
           std::uint32_t{bytes[at + 3]};
}

std::string_view as_text(std::span<const std::uint8_t> bytes) noexcept {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Where the part that holds a string of `length` bytes from `start` ends: its NUL and padding.
std::size_t padded_end(std::size_t start, std::size_t length) noexcept { return 4 * ((start + length) / 4 + 1); }

std::size_t find_nul(std::span<const std::uint8_t> bytes, std::size_t from) noexcept {
    for (std::size_t i = from; i < bytes.size(); ++i)
        if (bytes[i] == 0) return i;
    return std::string_view::npos;
}

// Decoding passes failures up as an optional error: none means the part was well formed.
using Failure = std::optional<OscDecodeError>;

Failure fail(std::string_view what, std::size_t at) { return OscDecodeError{what, at}; }

// One message at `base` bytes into the datagram (for the error's offset).
Failure decode_message(std::span<const std::uint8_t> p, std::size_t base, std::vector<OscMessage>& out) {
    const std::size_t address_end = find_nul(p, 0);
    if (address_end == std::string_view::npos) return fail("address without its NUL", base);
    const std::string_view address = as_text(p.first(address_end));
    if (address.empty() || address.front() != '/') return fail("address not beginning with /", base);
    if (!core::is_valid_utf8(address)) return fail("address not UTF-8", base);
    std::optional<double> value;
    // Keeps the first numeric or boolean argument; for ",if" with 3 and 0.5 the value is 3. Later
    // arguments are still walked, so their lengths are checked too.
    const auto take = [&](double v) {
        if (!value) value = v;
    };

    // A message that ends after its address has no type tags: it has no arguments either.
    const std::size_t tags_start = padded_end(0, address.size());
    // The padded end may lie beyond the data: "/cmd" with a single NUL is 5 bytes, but its part
    // ends at 8. Such a message is accepted without a value.
    if (tags_start < p.size()) {
        const std::size_t tags_end = find_nul(p, tags_start);
        if (tags_end == std::string_view::npos) return fail("type tags without their NUL", base + tags_start);
        // The clamp accepts a last part whose padding is missing and keeps pos at or below
        // p.size(). The unsigned subtractions below rely on that, as they would wrap otherwise.
        std::size_t pos = std::min(padded_end(tags_start, tags_end - tags_start), p.size());
        // Leading commas are skipped, however many there are, so tags without a comma are read the
        // same way.
        std::size_t tag_at = tags_start;
        while (tag_at < tags_end && p[tag_at] == ',') ++tag_at;
        for (; tag_at < tags_end; ++tag_at) {
            switch (p[tag_at]) {
                case 'i':
                case 'f': {
                    if (p.size() - pos < 4) return fail("argument cut short", base + pos);
                    const std::uint32_t bits = read_u32(p, pos);
                    // The same four bytes are reinterpreted by tag: FF FF FF FF is -1 as 'i', and
                    // 3F 80 00 00 is 1.0 as 'f'. Both kinds fit a double exactly.
                    take(p[tag_at] == 'i' ? static_cast<double>(std::bit_cast<std::int32_t>(bits))
                                          : static_cast<double>(std::bit_cast<float>(bits)));
                    pos += 4;
                    break;
                }
                // T, F and N carry their meaning in the tag and take no argument bytes, so pos
                // stays.
                case 'T': take(1.0); break;
                case 'F': take(0.0); break;
                case 'N': break;
                case 's': {
                    const std::size_t z = find_nul(p, pos);
                    if (z == std::string_view::npos) return fail("string without its NUL", base + pos);
                    if (!core::is_valid_utf8(as_text(p.subspan(pos, z - pos)))) return fail("string not UTF-8", base + pos);
                    // z is the NUL's own index, so this gives the next multiple of 4 after it: 10
                    // and 11 lead to 12, while 12 leads to 16.
                    pos = std::min(padded_end(z, 0), p.size());
                    break;
                }
                case 'b': {
                    if (p.size() - pos < 4) return fail("blob size cut short", base + pos);
                    const std::uint64_t size = read_u32(p, pos);
                    // Compared by subtraction, which cannot wrap because the check above left at
                    // least 4 bytes.
                    if (size > p.size() - pos - 4) return fail("blob running past the end", base + pos);
                    // Rounds the blob's end up to a multiple of 4: with pos 12 and size 5 the data
                    // ends at 21 and the next argument begins at 24.
                    pos = std::min(static_cast<std::size_t>((pos + 4 + size + 3) / 4 * 4), p.size());
                    break;
                }
                // Its data's length is unknown, so nothing after it, nor the datagram, can be checked.
                default: return fail("unknown type tag", base + tag_at);
            }
        }
        // The tags must account for all of the data, so surplus bytes reject the message.
        if (pos != p.size()) return fail("bytes after the last argument", base + pos);
    }
    // Reached after every check has passed. The address is copied here because until now it was a
    // view into the datagram.
    out.push_back(OscMessage{std::string(address), value});
    return std::nullopt;
}

Failure decode_at(std::span<const std::uint8_t> p, std::size_t base, int depth, std::vector<OscMessage>& out,
                  OscDecodeNotes& notes) {
    if (p.empty()) return fail("empty packet", base);
    // Whatever does not begin with the full 8-byte tag is read as a message, so a truncated bundle
    // tag fails there for not beginning with "/".
    if (p.size() < 8 || as_text(p.first(8)) != bundle_tag) return decode_message(p, base, out);
    // Tested before the time tag, so a bundle at this depth is counted and skipped even when its
    // contents are malformed, and the elements beside it are still decoded.
    if (depth >= max_bundle_depth) {
        ++notes.too_deep_bundles;  // dropped whole, contents unread
        return std::nullopt;
    }
    if (p.size() < 16) return fail("bundle time tag cut short", base + 8);
    // The tag and the time tag take 8 bytes each; the time itself is not read, and messages come
    // out in datagram order.
    std::size_t pos = 16;
    while (pos < p.size()) {
        if (p.size() - pos < 4) return fail("bundle element size cut short", base + pos);
        const std::uint64_t size = read_u32(p, pos);
        if (size > p.size() - pos - 4) return fail("bundle element running past the end", base + pos);
        // The new base keeps error offsets relative to the whole datagram: the first element of
        // the top bundle has its size at byte 16 and its content at byte 20.
        if (auto failure =
                decode_at(p.subspan(pos + 4, static_cast<std::size_t>(size)), base + pos + 4, depth + 1, out, notes))
            return failure;
        pos += 4 + static_cast<std::size_t>(size);
    }
    return std::nullopt;
}

void put_u32(Packet& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// The bytes, a NUL, then NULs to a multiple of 4.
void put_string(Packet& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
    // Between 1 and 4, never 0, so there is a NUL even when the text fills its last word: 3
    // characters get one and 4 characters get four.
    const std::size_t pad = 4 - text.size() % 4;
    out.insert(out.end(), pad, 0);
}

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Only `a` is folded, and only its ASCII letters, so the second argument must already be in lower
// case.
bool equals_ignoring_case(std::string_view a, std::string_view lower) noexcept {
    if (a.size() != lower.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] | 0x20) : a[i];
        if (c != lower[i]) return false;
    }
    return true;
}

std::optional<std::int32_t> read_int32(std::string_view word) {
    std::string_view digits = word;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : digits) {
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
        // Stops long digit runs before the 64-bit value could overflow. The limit is 2147483648
        // and not one less, because that magnitude is valid with a minus sign; the range check
        // below refuses it without one.
        if (value > std::int64_t{1} << 31) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// A decimal number (sign, digits with an optional point, digits on at least one side, optional
// exponent) or inf/infinity in any letter case, rounded to single precision; none for anything
// else, NaN included.
std::optional<float> read_float(std::string_view word) {
    std::string_view body = word;
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity"))
        return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    // The shape is checked by hand because from_chars would accept "nan" and would read "1e" as 1
    // with a rest. The digit counts also refuse a lone "." or sign.
    std::size_t i = 0, int_digits = 0, frac_digits = 0;
    bool int_all_zero = true;
    while (i < body.size() && is_digit(body[i])) {
        int_all_zero = int_all_zero && body[i] == '0';
        ++i, ++int_digits;
    }
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && is_digit(body[i])) ++i, ++frac_digits;
    }
    if (int_digits + frac_digits == 0) return std::nullopt;
    bool negative_exponent = false, has_exponent = false;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) negative_exponent = body[i++] == '-';
        std::size_t exp_digits = 0;
        while (i < body.size() && is_digit(body[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
        has_exponent = true;
    }
    if (i != body.size()) return std::nullopt;
    float value = 0.0f;
    // Parses the part after the sign, since from_chars takes no leading '+'; the sign is applied
    // at the end, which also keeps negative zero.
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    // from_chars uses this one code for too large and too small and leaves value unchanged, so the
    // text itself decides: "1e50" becomes infinity and "1e-60" zero.
    if (error == std::errc::result_out_of_range) {
        // Beyond the single range: infinity of that sign; below it: zero of that sign.
        const bool tiny = has_exponent ? negative_exponent : int_all_zero;
        value = tiny ? 0.0f : std::numeric_limits<float>::infinity();
    } else if (error != std::errc{} || end != body.data() + body.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace

std::string osc_decode_error_text(const OscDecodeError& error) {
    return fmt::format("{} at byte {}", error.what, error.at);
}

core::expected<std::vector<OscMessage>, OscDecodeError> decode_osc_packet(std::span<const std::uint8_t> packet,
                                                                          OscDecodeNotes* notes) {
    std::vector<OscMessage> out;
    OscDecodeNotes passed_over;
    // Messages decoded before the failure are dropped with it, and the caller's notes are left
    // untouched.
    if (auto failure = decode_at(packet, 0, 0, out, passed_over)) return core::unexpected(*failure);
    if (notes) *notes = passed_over;
    return out;
}

// Each word after the address becomes one argument of the first type that accepts it, so the order
// of the tests matters: the float reader would also take whole numbers. "/a 1 0.5 on" gives the
// tags ",ifs", and 3000000000, too large for an integer, is sent as a float.
std::optional<Packet> osc_message_from_text(std::string_view text, bool bool_tags) {
    const std::vector<std::string_view> words = split_unicode_space(text);
    if (words.empty() || words.front().front() != '/') return std::nullopt;
    // Tags and data are collected apart because the complete tag string must precede the first
    // argument.
    std::string tags = ",";
    Packet data;
    for (std::size_t w = 1; w < words.size(); ++w) {
        const std::string_view word = words[w];
        if (bool_tags && word == "true") {
            tags += 'T';
        } else if (bool_tags && word == "false") {
            tags += 'F';
        } else if (const auto i = read_int32(word)) {
            tags += 'i';
            put_u32(data, static_cast<std::uint32_t>(*i));
        } else if (const auto f = read_float(word)) {
            tags += 'f';
            put_u32(data, std::bit_cast<std::uint32_t>(*f));
        } else {
            tags += 's';
            put_string(data, word);
        }
    }
    Packet out;
    // The 8 covers the padding of the address and of the tags, at most 4 bytes each.
    out.reserve(words.front().size() + tags.size() + data.size() + 8);
    put_string(out, words.front());
    put_string(out, tags);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Packet osc_cmd_message(std::string_view command_line) {
    Packet out;
    // "/cmd" takes 8 bytes with its padding, ",s" takes 4, and the command line's padding at most
    // 4, together 16. The line travels as one string argument, spaces included.
    out.reserve(16 + command_line.size());
    put_string(out, "/cmd");
    put_string(out, ",s");
    put_string(out, command_line);
    return out;
}

// Sixteen bytes: the tag and a time tag of 0 and 1, which OSC defines as "immediately". It holds
// no elements, so decode_osc_packet gives an empty list for it.
Packet osc_keepalive_bundle() {
    Packet out(bundle_tag.begin(), bundle_tag.end());
    put_u32(out, 0);
    put_u32(out, 1);
    return out;
}

}  // namespace tolvane::engine::osc
