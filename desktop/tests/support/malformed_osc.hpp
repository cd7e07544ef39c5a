#pragma once
// OSC messages built byte by byte for tests of the OSC readers, and the malformed datagrams that
// a reader which kept a message as soon as its address was read turned into a GO: each with the
// reason the reader now gives for refusing it whole.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "osc_bundle.hpp"

namespace test_support {

using OscBytes = std::vector<std::uint8_t>;

inline OscBytes osc_be32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}

inline OscBytes osc_concat(std::initializer_list<OscBytes> parts) {
    OscBytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The text's bytes, a NUL, then NULs to a multiple of 4.
inline OscBytes osc_padded(std::string_view text) {
    OscBytes b(text.begin(), text.end());
    b.resize((text.size() / 4 + 1) * 4);
    return b;
}

// Address and type tags padded as on the wire, then `data` exactly as given.
inline OscBytes osc_raw_message(std::string_view address, std::string_view tags, const OscBytes& data) {
    return osc_concat({osc_padded(address), osc_padded(tags), data});
}

struct MalformedOsc {
    std::string name;
    OscBytes datagram;
    std::string refusal;  // osc_decode_error_text of it
};

// Every shape once; `long_tags` sets the length of the longest type tag string (a datagram
// carries at most 65,507 bytes).
inline std::vector<MalformedOsc> malformed_osc_shapes(std::size_t long_tags = 65'000) {
    const auto text = [](std::string_view t) { return OscBytes(t.begin(), t.end()); };
    const OscBytes go_cue_1 = osc_raw_message("/go/1", ",", {});
    const OscBytes one_of_two = osc_raw_message("/go", ",ii", osc_be32(5));
    OscBytes cut_element = osc_bundle({osc_raw_message("/go", ",i", osc_be32(5))});
    cut_element.pop_back();
    const std::string long_i = "," + std::string(long_tags, 'i');
    const std::string many_s = "," + std::string(2'003, 's');
    const std::size_t long_i_end = (4 + long_i.size()) / 4 * 4 + 4;
    const std::size_t many_s_end = (4 + many_s.size()) / 4 * 4 + 4;
    return {
        {"one int of two", one_of_two, "argument cut short at byte 12"},
        {"blob size past the end", osc_raw_message("/go", ",b", osc_be32(0x7FFFFFFF)), "blob running past the end at byte 8"},
        {"negative blob size", osc_raw_message("/go", ",b", osc_concat({osc_be32(static_cast<std::uint32_t>(-8)), osc_be32(0)})),
         "blob running past the end at byte 8"},
        {"string without its NUL", osc_raw_message("/go", ",s", text("abcd")), "string without its NUL at byte 8"},
        {"one byte of a float", osc_raw_message("/go", ",f", {0x3F}), "argument cut short at byte 8"},
        {"four ints, no bytes", osc_raw_message("/go", ",iiii", {}), "argument cut short at byte 12"},
        {"unknown tag S", osc_raw_message("/go", ",S", text(std::string_view("ab\0\0", 4))), "unknown type tag at byte 5"},
        {"unknown tag m", osc_raw_message("/go", ",m", {0x90, 0x3C, 0x7F, 0x00}), "unknown type tag at byte 5"},
        {"long type tags", osc_raw_message("/go", long_i, {}), "argument cut short at byte " + std::to_string(long_i_end)},
        {"strings of 2,003 tags", osc_raw_message("/go", many_s, {}),
         "string without its NUL at byte " + std::to_string(many_s_end)},
        {"type tags without their NUL", osc_concat({osc_padded("/go"), text(",iii")}), "type tags without their NUL at byte 4"},
        {"bytes after the last argument", osc_raw_message("/go", ",i", osc_concat({osc_be32(5), osc_be32(6)})),
         "bytes after the last argument at byte 12"},
        {"bundle with a malformed element", osc_bundle({go_cue_1, one_of_two}), "argument cut short at byte 48"},
        {"bundle element past the end", cut_element, "bundle element running past the end at byte 16"},
        {"bundle element without a slash", osc_bundle({go_cue_1, osc_raw_message("go", ",", {})}),
         "address not beginning with / at byte 36"},
    };
}

}  // namespace test_support
