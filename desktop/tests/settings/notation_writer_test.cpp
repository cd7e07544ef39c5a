// The notation writer's forms beyond the settings record: the compact form the analysis cache
// uses, lists of records, and the errors that end a text.
#include <gtest/gtest.h>

#include "engine/notation/notation_reader.hpp"
#include "engine/notation/notation_writer.hpp"

using namespace tolvane::engine::notation;

TEST(NotationWriter, CompactFormHasNoSpacesOrTrailingCommas) {
    NotationWriter w(Form::Compact);
    w.begin_record();
    w.field_duration("length", core::Duration::from_secs(1));
    // A whole number in a floating-point field keeps its fraction, "-6.0", while the integer
    // element 3 below is written bare.
    w.field_f64("gain", -6.0);
    w.begin_list("peaks");
    w.element_f64(0.25);
    w.element_u64(3);
    w.end_list();
    w.begin_list("empty");
    w.end_list();
    w.field_string("name", "a \"b\"");
    w.field_optional_path("file", std::filesystem::path("/x"));
    w.end_record();
    // result() is called on an rvalue: the writer is given up with its text and takes no more
    // fields.
    EXPECT_EQ(std::move(w).result().value(),
              "(length:(secs:1,nanos:0),gain:-6.0,peaks:[0.25,3],empty:[],name:\"a \\\"b\\\"\",file:Some(\"/x\"))");
}

TEST(NotationWriter, RecordsInsideAListAreIndentedByLevel) {
    // Each level indents by four spaces and lines end in CRLF. Every item, the inner record and
    // the list included, is followed by a comma; the outermost bracket is not.
    NotationWriter w(Form::MultiLine);
    w.begin_record();
    w.begin_list("items");
    w.begin_record();
    w.field_u64("n", 1);
    w.end_record();
    w.end_list();
    w.end_record();
    EXPECT_EQ(std::move(w).result().value(),
              "(\r\n    items: [\r\n        (\r\n            n: 1,\r\n        ),\r\n    ],\r\n)");
}

TEST(NotationWriter, EscapesControlAndCombiningCharactersOnly) {
    NotationWriter w(Form::Compact);
    w.begin_record();
    w.field_string("s", "\xc3\xa9 e\xcc\x81 \x01 \x7f \xe2\x80\x8b \xf0\x9f\x8e\xad");
    w.end_record();
    const auto text = std::move(w).result().value();
    EXPECT_EQ(text, "(s:\"\xc3\xa9 e\\u{301} \\u{1} \\u{7f} \\u{200b} \xf0\x9f\x8e\xad\")");
    NotationReader r(text);
    std::string back;
    ASSERT_TRUE(r.read_record("", [&](std::string_view) { return r.read_string(back); }));
    EXPECT_EQ(back, "\xc3\xa9 e\xcc\x81 \x01 \x7f \xe2\x80\x8b \xf0\x9f\x8e\xad");
}

TEST(NotationWriter, ErrorsEndTheTextWithoutOutput) {
    NotationWriter deep(Form::Compact);
    deep.begin_record();
    // The unnamed record is level 1 and these 127 bring the depth to 128, the deepest allowed; the
    // next one fails. The records stay open, yet result() reports the depth.
    for (int i = 0; i < 127; ++i) deep.begin_record("r");
    deep.begin_record("too_deep");
    const auto deep_result = std::move(deep).result();
    ASSERT_FALSE(deep_result);
    EXPECT_EQ(deep_result.error().message, "nesting deeper than 128 levels");

    NotationWriter bad_path(Form::MultiLine);
    bad_path.begin_record();
    // The byte \xc3 opens a two-byte UTF-8 sequence that the path ends without completing.
    bad_path.field_optional_path("p", std::filesystem::path("/a/\xc3"));
    bad_path.end_record();
    const auto path_result = std::move(bad_path).result();
    ASSERT_FALSE(path_result);
    EXPECT_EQ(path_result.error().message, "path contains invalid UTF-8 characters");
}
