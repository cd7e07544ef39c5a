/*
 * Feeds literal JSON bodies to the readers for remote actions and DezuVodo requests and compares
 * either the value read or the status of the refusal. Status 422 stands for valid JSON of the
 * wrong shape, 400 for text that is malformed or exceeds the reader's bounds, and status_of()
 * turns a body that was read into 0 so that one table can hold all three outcomes. The last test
 * goes the other way and checks the exact bytes written for a ping. No state is shared between the
 * tests.
 */
#include <gtest/gtest.h>

#include "server/remote_json.hpp"

namespace tolvane::server {
namespace {

using namespace remote_protocol;

// The status of a refused body, or 0 when it was read.
template <class T>
int status_of(const core::expected<T, BodyRefusal>& r) {
    return r ? 0 : r.error().status;
}

TEST(RemoteActionReader, ReadsEveryVariantAndRefusesWithTheRightStatus) {
    struct Case {
        const char* body;
        int status;
    };
    // Members may come in any order and unknown ones are ignored, but a known member given twice
    // is refused even when both values agree, as with the doubled stop_all type. A second value
    // after the first is a syntax error (400), whereas a lone array is valid JSON of the wrong
    // shape (422).
    const Case cases[] = {
        {R"({"type":"play_cue","id":"c1"})", 0},
        {R"({"id":"c1","pad":true,"type":"play_cue"})", 0},
        {R"({"type":"seek_cue","id":"c1","position":1})", 0},
        {R"({"type":"stop_cue","id":"c1"})", 0},
        {R"( {"type":"stop_all"} )" "\n", 0},
        {R"({"type":"toggle_multiplay","whatever":[1,2]})", 0},
        {R"({"type":"reset_played_cues"})", 0},
        {R"({"type":"toggle_select_next_on_play"})", 0},
        {R"({"type":"set_output_volume","id":"o","volume":1.7})", 0},
        {R"({"type":"stop_all","x":1,"x":2})", 0},  // an unknown member twice is still ignored
        {R"({"type":"play_cue"})", 422},
        {R"({"type":"Play_Cue","id":"c1"})", 422},
        {R"({"type":"play_cue","id":"a","id":"b"})", 422},
        {R"({"type":"stop_all","type":"stop_all"})", 422},
        {R"({"type":"play_cue","id":7})", 422},
        {R"({"type":"play_cue","id":"c","pad":"yes"})", 422},
        {R"({"type":"seek_cue","id":"c","position":"1"})", 422},
        {R"({"id":"c"})", 422},
        {R"([1,2])", 422},
        {R"({"type":"stop_all"}{"type":"stop_all"})", 400},
        {R"({"type":)", 400},
        {"", 400},
        {"\xEF\xBB\xBF{\"type\":\"stop_all\"}", 400},  // only blanks may surround the value
    };
    for (const auto& c : cases) {
        auto r = read_remote_action(c.body);
        EXPECT_EQ(status_of(r), c.status) << c.body;
        // A failed EXPECT_EQ does not stop the loop, so !r keeps error() from being called on a
        // body that was read.
        if (!r && c.status == 422) {
            EXPECT_TRUE(r.error().reason.starts_with(reason_shape)) << r.error().reason;
        }
        if (!r && c.status == 400) {
            EXPECT_TRUE(r.error().reason.starts_with(reason_syntax)) << r.error().reason;
        }
    }
    EXPECT_EQ(*read_remote_action(R"({"position":2,"type":"seek_cue","id":"x","pad":true})"),
              RemoteAction(SeekCue{"x", 2.0, true}));
}

// A sender chooses how deep and how many values we build: within the bounds a body is read,
// past them it is refused as malformed whatever its shape, quotes and escapes not counted.
TEST(RemoteActionReader, BoundsNestingAndValueCount) {
    // The object itself is the first level, so nested(64) adds 63 lists. `levels` must be at least
    // 1, or the subtraction wraps around.
    auto nested = [](std::size_t levels) {
        return R"({"type":"stop_all","x":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    // Writes count - 1 zeros: values(3) gives [0,0]. The accepted case thus has 65533 zeros, which
    // with the object, the type string and the list makes 65536 JSON values.
    auto values = [](std::size_t count) {
        std::string list;
        for (std::size_t i = 1; i < count; ++i) list += i == 1 ? "0" : ",0";
        return R"({"type":"stop_all","x":[)" + list + "]}";
    };
    struct Case {
        std::string body;
        int status;
    };
    // The bare run is 2,097,152 brackets long, far too deep for one stack frame per level. In the
    // quoted case the escaped quote does not end the string, so the brackets after it still open
    // no level.
    const Case cases[] = {
        {nested(64), 0},
        {nested(65), 400},
        {std::string(2 << 20, '['), 400},
        {R"({"type":"stop_all","x":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\"[[[[["})", 0},
        {values(65536 - 2), 0},  // the object, its list and the list's values
        {values(65536), 400},
    };
    for (const auto& c : cases) {
        auto r = read_remote_action(c.body);
        EXPECT_EQ(status_of(r), c.status) << c.body.substr(0, 80);
        if (!r) {
            EXPECT_TRUE(r.error().reason.starts_with(reason_syntax)) << r.error().reason;
        }
    }
}

TEST(DezuVodoReaders, AcceptObjectAndArrayFormsAndRefuseWrongShapes) {
    EXPECT_EQ(*read_dezuvodo_add(R"({"files":["a.mp3","b.wav"],"mode":"cue_per_file"})"),
              (DezuVodoAdd{DezuVodoMode::CuePerFile, {"a.mp3", "b.wav"}}));
    // The array form goes by position, mode first and then the files.
    EXPECT_EQ(*read_dezuvodo_add(R"(["one_cue",["a.mp3"]])"), (DezuVodoAdd{DezuVodoMode::OneCue, {"a.mp3"}}));
    for (const char* bad : {R"({"mode":"folder","files":[]})", R"({"files":[]})", R"({"mode":"one_cue"})",
                            R"({"mode":"one_cue","mode":"one_cue","files":[]})", R"({"mode":"one_cue","files":[1]})"})
        EXPECT_EQ(status_of(read_dezuvodo_add(bad)), 422) << bad;

    // A files count that is absent reads as 0; a negative or fractional one is refused below.
    EXPECT_EQ(*read_dezuvodo_folder(R"({"name":"Show"})"), (DezuVodoFolder{"Show", 0}));
    EXPECT_EQ(*read_dezuvodo_folder(R"(["Show",12])"), (DezuVodoFolder{"Show", 12}));
    for (const char* bad : {R"({"name":"Show","files":-1})", R"({"name":"Show","files":2.5})", R"({"files":1})",
                            R"({"name":"a","name":"b"})"})
        EXPECT_EQ(status_of(read_dezuvodo_folder(bad)), 422) << bad;
}

TEST(PingText, IsCompactJsonWithUtf8Names) {
    EXPECT_EQ(ping_text(Ping{"Bühne-\"1\"", 80, "0.1.0"}), "{\"name\":\"Bühne-\\\"1\\\"\",\"port\":80,\"version\":\"0.1.0\"}");
    // The byte FF cannot occur in UTF-8, so it is written as U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(ping_text(Ping{"bad\xFF", 8080, "0.1.0"}), "{\"name\":\"bad\xEF\xBF\xBD\",\"port\":8080,\"version\":\"0.1.0\"}");
}

}  // namespace
}  // namespace tolvane::server
