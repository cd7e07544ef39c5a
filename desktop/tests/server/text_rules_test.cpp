/*
 * Checks the rules by which the server judges text from a request: host names, escaped paths, file
 * names, content types and the framing of headers. Most tests run tables or short lists of inputs
 * through one function, with refused inputs next to accepted ones to mark where the line runs. The
 * last test covers the opposite direction, the writing of numbers and strings as JSON. The
 * functions are called directly on strings, so no server or socket is involved.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "server/remote_json.hpp"
#include "server/text_rules.hpp"

namespace tolvane::server {
namespace {

TEST(HostFilter, PassesLocalNamesAndAddressesAndRefusesForeignDomains) {
    struct Case {
        const char* host;
        bool allowed;
    };
    // Case, a port, brackets, outer blanks and one trailing dot don't matter, and a port need not
    // be numeric, as desk:abc shows. A name without dots passes; one with dots needs a local
    // ending. That ending must come last, so studio.local.example.com is refused. Values that
    // leave no name, such as :8080, are refused too.
    const Case cases[] = {
        {"192.168.1.20:80", true}, {"[fe80::1]:8080", true}, {"LOCALHOST", true}, {"desk-pc", true},
        {"studio.local.", true}, {"Printer.LAN", true}, {"nas.home.arpa", true}, {"box.internal", true},
        {"10.0.0.5", true}, {"desk:abc", true}, {" \t10.0.0.5 ", true}, {"desk.home", true},
        {"example.com", false}, {"192.168.1.20.example.com", false}, {"studio.local.example.com", false},
        {"localhost.localdomain", false}, {"router.home.arpa.example", false}, {"", false}, {"   ", false},
        {":8080", false}, {"...", false},
    };
    for (const auto& c : cases) EXPECT_EQ(host_allowed(std::string_view(c.host), "/api/state"), c.allowed) << c.host;
}

TEST(HostFilter, FallsBackToTheTargetAuthorityWhenTheHostValueIsUnusable) {
    EXPECT_TRUE(host_allowed(std::nullopt, "/api/state"));  // HTTP/1.0 without Host
    EXPECT_TRUE(host_allowed(std::string_view("caf\xC3\xA9.example.com"), "/"));  // byte above 0x7E: ignored
    // The unusable header is passed over and the target decides: without user and port its
    // authority is example.com, which is foreign.
    EXPECT_FALSE(host_allowed(std::string_view("caf\xC3\xA9.example.com"), "http://user@example.com:80/x"));
    // The colon in user:pw comes before the one of the port, so the user part has to be cut off
    // first.
    EXPECT_TRUE(host_allowed(std::nullopt, "http://user:pw@studio.local:8080/api/state"));
    EXPECT_TRUE(host_allowed(std::nullopt, "http://[::1]:80/"));
}

TEST(PercentDecode, DecodesOnlyCompleteEscapes) {
    // The result is not decoded again: the percent sign made from %25 stays as it is.
    EXPECT_EQ(percent_decode("100%25 take.WAV"), "100% take.WAV");
    EXPECT_EQ(percent_decode("50%zz.wav"), "50%zz.wav");
    EXPECT_EQ(percent_decode("a+b.mp3"), "a+b.mp3");
    // Hex digits count in either case, and a lone percent sign at the end is kept.
    EXPECT_EQ(percent_decode("%c3%A9%"), "\xC3\xA9%");
    EXPECT_EQ(percent_decode("%4"), "%4");
}

TEST(AcceptedFileName, KeepsTheLastPieceOfAnAudioOrProjectName) {
    struct Case {
        const char* in;
        const char* out;  // nullptr: refused
    };
    // Both slashes separate pieces, and only the last piece is judged. Outer blanks go, while the
    // case of the ending is kept. A leading dot, a colon, an ending that isn't accepted and
    // control characters refuse the name; C2 85 is the control character U+0085 in UTF-8.
    const Case cases[] = {
        {"../take.wav", "take.wav"}, {"a\\b.wav", "b.wav"}, {"  intro.mp3  ", "intro.mp3"}, {"Intro.MP3", "Intro.MP3"},
        {"show.tvproject", "show.tvproject"}, {"100% take.WAV", "100% take.WAV"}, {"what?.flac", "what?.flac"},
        {".intro.mp3", nullptr}, {"intro.aif", nullptr}, {"intro", nullptr}, {"intro.", nullptr}, {"C:intro.mp3", nullptr},
        {"", nullptr}, {".", nullptr}, {"..", nullptr}, {"a\x01.wav", nullptr}, {"a\xC2\x85.wav", nullptr},
        {"track.aac", nullptr},
    };
    for (const auto& c : cases) {
        auto got = accepted_file_name(c.in);
        if (c.out) {
            ASSERT_TRUE(got) << c.in;
            EXPECT_EQ(*got, c.out) << c.in;
        } else {
            EXPECT_FALSE(got) << c.in << " -> " << got.value_or("");
        }
    }
}

TEST(SplitRelativePath, RefusesEveryUnsafePiece) {
    // Empty pieces, dot pieces, backslashes, colons and control characters are refused, as are
    // device names reserved on Windows, even with an extension as in aux.txt. A trailing dot
    // refuses a piece, while outer blanks alone are trimmed, as the last checks show.
    for (const char* bad : {"", "/Show", "Show/", "Show//Audio", "./Show", "Show/..", "Show\\Audio", "Show/con",
                            "Show/aux.txt", "Show/lpt1", "Show/ Audio.", "Show/a:b", "Show/a\x7f"})
        EXPECT_FALSE(split_relative_path(bad)) << bad;
    // com0 is not among the refused device names, though lpt1 is.
    EXPECT_EQ(split_relative_path("Show/com0")->generic_string(), "Show/com0");
    EXPECT_EQ(split_relative_path("Show/ Audio ")->generic_string(), "Show/Audio");
    EXPECT_EQ(split_relative_path("Show 2/Audio/Drums")->generic_string(), "Show 2/Audio/Drums");
}

TEST(JsonContentType, TakesJsonMediaTypesOnly) {
    EXPECT_TRUE(is_json_content_type("application/json"));
    EXPECT_TRUE(is_json_content_type("Application/JSON; charset=utf-8"));
    EXPECT_TRUE(is_json_content_type("application/vnd.api+json"));
    EXPECT_FALSE(is_json_content_type("text/plain"));
    EXPECT_FALSE(is_json_content_type("application/jsonx"));
    // The +json suffix needs something in front of it.
    EXPECT_FALSE(is_json_content_type("application/+json"));
}

TEST(RequestFraming, FindsTheHeaderEndAndRefusesFoldsAndCodingsOtherThanChunked) {
    const std::string head = "GET / HTTP/1.1\r\nHost: a\r\n\r\nbody";
    // The length includes the blank line, so it ends right where the four bytes of the body begin.
    EXPECT_EQ(header_length(head), head.size() - 4);
    EXPECT_FALSE(header_length("GET / HTTP/1.1\r\nHost: a\r\n\r"));
    // A look that stopped inside the blank line still finds it.
    EXPECT_EQ(header_length(head, head.size() - 6), head.size() - 4);

    EXPECT_FALSE(has_folded_line("GET / HTTP/1.1\r\nHost: a\r\nX: b c\r\n\r\n"));
    EXPECT_TRUE(has_folded_line("GET / HTTP/1.1\r\nHost: a\r\nX: b\r\n c\r\n\r\n"));
    // A tab folds like a space, and the line right after the request line is checked as well.
    EXPECT_TRUE(has_folded_line("GET / HTTP/1.1\r\n\tHost: a\r\n\r\n"));

    struct Case {
        std::vector<std::string_view> values;
        bool acceptable;
    };
    // Exactly one chunked coding must remain. Case, outer blanks and an empty list element after a
    // comma are tolerated; a second chunked, a parameter, another coding or no value at all is
    // not.
    const Case cases[] = {
        {{"chunked"}, true},          {{" CHUNKED\t"}, true},         {{"chunked,"}, true},
        {{"identity, chunked"}, false}, {{"chunked", "chunked"}, false}, {{"gzip, chunked"}, false},
        {{"chunked;x=1"}, false},     {{"identity"}, false},           {{""}, false},
        {{}, false},                  {{"chunkedx"}, false},
    };
    for (const auto& c : cases) {
        // Brackets around each value make blanks and the number of values visible in a failure
        // message.
        std::string shown;
        for (auto v : c.values) shown += "[" + std::string(v) + "]";
        EXPECT_EQ(transfer_coding_acceptable(c.values), c.acceptable) << shown;
    }
}

TEST(JsonText, WritesShortestDoublesWithAFractionAndEscapesStrings) {
    std::string out;
    append_json_double(out, 24.0);
    out += ' ';
    append_json_double(out, 30000.0 / 1001.0);
    out += ' ';
    append_json_double(out, 0.1);
    out += ' ';
    append_json_double(out, std::nan(""));
    out += ' ';
    append_json_string(out, "a\"b\\c\n\x01\xC3\xA9\xFF");
    EXPECT_EQ(out, "24.0 29.97002997002997 0.1 null \"a\\\"b\\\\c\\n\\u0001\xC3\xA9\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace tolvane::server
