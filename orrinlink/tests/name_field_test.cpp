/*
 * Checks how text is fitted into the fixed 64-byte name field and read back: it is cut at the
 * first NUL, then at the last whole UTF-8 character that fits.
 */
#include "orrinlink/name_field.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orrinlink {
namespace {

TEST(NameField, CutsAtNulThenAtACharacterBoundaryAndReadsBack) {
    const std::string e_acute = "\xC3\xA9";       // 2 bytes
    const std::string euro = "\xE2\x82\xAC";      // 3 bytes
    const std::string clef = "\xF0\x9D\x84\x9E";  // 4 bytes
    struct Case {
        std::string text;
        std::string read_back;
    };
    // 63 letters and a two-byte character need 65 bytes, so the whole character goes and 63
    // remain; after 62 letters it fits exactly.
    const Case cases[] = {
        {"", ""},
        {"Intro", "Intro"},
        {std::string("Act\0One", 7), "Act"},
        {std::string(64, 'a'), std::string(64, 'a')},
        {std::string(65, 'a'), std::string(64, 'a')},
        {std::string(63, 'a') + e_acute, std::string(63, 'a')},
        {std::string(62, 'a') + e_acute, std::string(62, 'a') + e_acute},
        {std::string(62, 'a') + euro, std::string(62, 'a')},
        {std::string(61, 'a') + clef + "b", std::string(61, 'a')},
        {std::string(60, 'a') + clef + "b", std::string(60, 'a') + clef},
    };
    for (const auto& c : cases) {
        const NameField field = write_name_field(c.text);
        EXPECT_EQ(read_name_field(field), c.read_back) << c.text.size();
        // Unused bytes must be zero, as the strict reading refuses anything after the NUL.
        for (std::size_t i = c.read_back.size(); i < field.size(); ++i) EXPECT_EQ(field[i], '\0') << i;
    }
}

// A full field has no terminator, so reading must stop at the field's size.
TEST(NameField, AFieldWithoutNulReadsAllSixtyFourBytes) {
    NameField field;
    field.fill('z');
    EXPECT_EQ(read_name_field(field), std::string(64, 'z'));
}

}  // namespace
}  // namespace orrinlink
