// The value forms of project-file attributes: what each reader accepts, the exact message for
// what it refuses, and the text forms the writer produces.
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/project/value_forms.hpp"

namespace tolvane::engine::project {
namespace {

// Runs attribute texts through the readers, the quicker plain forms and the writers, and compares
// values, exact messages and written texts. Each input is wrapped as an XmlValue whose second
// member tells whether the text holds an ampersand, since a reference must be resolved before or
// instead of parsing. The plain forms are checked against the readers, which have the last word,
// and the float reader against std::from_chars. Written floats are read again to show that nothing
// is lost.
XmlValue raw(std::string_view text) { return {text, text.find('&') != std::string_view::npos}; }

// A success becomes the text "(no error)", so a check that expected a refusal fails with a plain
// text difference and never asks a successful result for its error.
template <class T>
std::string error_of(const ReadResult<T>& result) {
    return result ? std::string("(no error)") : result.error().message;
}

// For a refused text only the message is compared, so secs and nanos then have no effect on the
// outcome.
struct DurationCase {
    std::string_view text;
    std::uint64_t secs;
    std::uint32_t nanos;
    std::string_view error;  // empty: accepted
};

TEST(ValueForms, DurationTexts) {
    // Minutes and seconds may pass 59 and simply add up: "1:90:75" is 3600 + 5400 + 75 = 9075
    // seconds. Digits after the ninth of a fraction are dropped, and anything above 1000 hours
    // becomes exactly 3,600,000 seconds with no nanoseconds. Errors in the whole part quote the
    // text before the dot, so "1.5" is reported as "1"; errors in the fraction quote the full
    // text. The hours limit follows from 64 bits: 5124095576030431 * 3600 is 16 below 2^64, so one
    // more hour overflows.
    const DurationCase cases[] = {
        {"00:00:01.5", 1, 500'000'000, ""},
        {"0:0:1.123456789123", 1, 123'456'789, ""},
        {"00:01:00.", 60, 0, ""},
        {"1:2:3", 3723, 0, ""},
        {"1:90:75", 3600 + 5400 + 75, 0, ""},
        {"+1:+2:+3", 3723, 0, ""},
        {"00:01:05.2500000", 65, 250'000'000, ""},
        {"1000:00:00", 3'600'000, 0, ""},
        {"1000:00:00.1", 3'600'000, 0, ""},
        {"2000:00:00", 3'600'000, 0, ""},
        {"5124095576030431:00:00", 3'600'000, 0, ""},  // the largest hours whose seconds fit 64 bits
        // The writer's fixed form, and texts of its length that are not it.
        {"12:34:56", 45296, 0, ""},
        {"99:59:59.9999999", 359'999, 999'999'900, ""},
        {"00:60:00.0000001", 3600, 100, ""},
        {"0a:00:00", 0, 0, "invalid hours: 0a:00:00"},
        {"00:00:0x", 0, 0, "invalid seconds: 00:00:0x"},
        {"00:00:01.500000x", 0, 0, "invalid fractional seconds: 00:00:01.500000x"},
        {"12:3:456", 43836, 0, ""},
        {"00:\xC3\xA9:00", 0, 0, "invalid minutes: 00:\xC3\xA9:00"},
        {"00:00:0/", 0, 0, "invalid seconds: 00:00:0/"},
        {"00:00:01.:500000", 0, 0, "invalid fractional seconds: 00:00:01.:500000"},
        {"00:00:01,5000000", 0, 0, "invalid seconds: 00:00:01,5000000"},
        {"5", 0, 0, "invalid duration format: 5"},
        {"1.5", 0, 0, "invalid duration format: 1"},
        {"", 0, 0, "invalid duration format: "},
        {" ", 0, 0, "invalid duration format:  "},
        {"1:2:3:4", 0, 0, "invalid duration format: 1:2:3:4"},
        {"00:00:01.5s", 0, 0, "invalid fractional seconds: 00:00:01.5s"},
        {"1:2:3.4.5", 0, 0, "invalid fractional seconds: 1:2:3.4.5"},
        {"-1:00:00", 0, 0, "invalid hours: -1:00:00"},
        {"00:xx:00.25", 0, 0, "invalid minutes: 00:xx:00"},
        {"00:00:", 0, 0, "invalid seconds: 00:00:"},
        {"5124095576030432:00:00", 0, 0, "duration out of range: 5124095576030432:00:00"},
        {"99999999999999999999:00:00", 0, 0, "invalid hours: 99999999999999999999:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const auto d = read_duration(raw(c.text));
        if (c.error.empty()) {
            // Must stop the test on failure, because the next two lines dereference the result.
            ASSERT_TRUE(d) << d.error().message;
            EXPECT_EQ(d->secs, c.secs);
            EXPECT_EQ(d->nanos, c.nanos);
        } else {
            EXPECT_EQ(error_of(d), c.error);
        }
    }
    // Empty means zero only where the form allows it; a blank is not empty.
    EXPECT_TRUE(read_duration_or_zero(raw(""))->is_zero());
    EXPECT_EQ(error_of(read_duration_or_zero(raw(" "))), "invalid duration format:  ");
    // References are replaced before parsing.
    EXPECT_EQ(read_duration(raw("00:00:0&#49;"))->secs, 1u);
}

TEST(ValueForms, DurationWrittenForm) {
    // The fraction has seven digits, in steps of 100 ns: 250,000,000 ns is 2,500,000 steps. Below
    // one step nothing remains, so 50 ns leaves the fraction out altogether, while 100 ns gives
    // "0000001".
    EXPECT_EQ(format_duration_text({65, 250'000'000}), "00:01:05.2500000");
    EXPECT_EQ(format_duration_text({3, 50}), "00:00:03");
    EXPECT_EQ(format_duration_text({3, 100}), "00:00:03.0000001");
    // Hours have at least two digits but are not cut to two: 360,000 / 3600 = 100.
    EXPECT_EQ(format_duration_text({360'000, 0}), "100:00:00");
    EXPECT_EQ(format_duration_text({}), "00:00:00");
}

TEST(ValueForms, Booleans) {
    // Three spellings of each word are accepted, all with regular capitals; "tRUE" below is
    // refused, and blanks are not trimmed as they are for numbers.
    for (const auto* text : {"True", "true", "TRUE", "&#84;rue"}) EXPECT_EQ(read_bool(raw(text)), true) << text;
    for (const auto* text : {"False", "false", "FALSE"}) EXPECT_EQ(read_bool(raw(text)), false) << text;
    EXPECT_EQ(error_of(read_bool(raw("yes"))), "invalid boolean string: yes");
    EXPECT_EQ(error_of(read_bool(raw("1"))), "invalid boolean string: 1");
    EXPECT_EQ(error_of(read_bool(raw("tRUE"))), "invalid boolean string: tRUE");
    EXPECT_EQ(error_of(read_bool(raw("True "))), "invalid boolean string: True ");
    EXPECT_EQ(error_of(read_bool(raw(""))), "invalid boolean string: ");
}

TEST(ValueForms, Integers) {
    // White space around the digits and one leading plus are allowed, but a blank between digits
    // is not.
    EXPECT_EQ(read_u32(raw(" 42\n")), 42u);
    EXPECT_EQ(read_u32(raw("\t+7\r")), 7u);
    EXPECT_EQ(read_u32(raw("4294967295")), 4294967295u);
    EXPECT_EQ(error_of(read_u32(raw("4294967296"))), R"(invalid type: string "4294967296", expected u32)");
    EXPECT_EQ(error_of(read_u32(raw("-1"))), R"(invalid type: string "-1", expected u32)");
    EXPECT_EQ(error_of(read_u32(raw("4 2"))), R"(invalid type: string "4 2", expected u32)");
    // The message quotes the text untrimmed and with the line break escaped: the raw string
    // expects a backslash and an n, where the input holds a real line break.
    EXPECT_EQ(error_of(read_u32(raw(" 2.5\n"))), R"(invalid type: string " 2.5\n", expected u32)");
    EXPECT_EQ(error_of(read_u32(raw(""))), R"(invalid type: string "", expected u32)");
    EXPECT_EQ(error_of(read_u32(raw("+"))), R"(invalid type: string "+", expected u32)");
    // The colon and the slash are the ASCII neighbours of 9 and 0, so these two cases catch a
    // digit test that is off by one at either end.
    EXPECT_EQ(error_of(read_u32(raw("12:4"))), R"(invalid type: string "12:4", expected u32)");
    EXPECT_EQ(error_of(read_u32(raw("1/"))), R"(invalid type: string "1/", expected u32)");
    // A number spelled with a character reference is never a number; the message shows it resolved.
    EXPECT_EQ(error_of(read_u32(raw("&#49;"))), R"(invalid type: string "1", expected u32)");
    EXPECT_EQ(read_u8(raw("+24")), 24);
    EXPECT_EQ(error_of(read_u8(raw("256"))), R"(invalid type: string "256", expected u8)");
    // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
    // would give a wider type.
    EXPECT_EQ(read_i32(raw("-2147483648")), -2147483647 - 1);
    EXPECT_EQ(read_i32(raw("+250")), 250);
    EXPECT_EQ(error_of(read_i32(raw("2147483648"))), R"(invalid type: string "2147483648", expected i32)");
    EXPECT_EQ(error_of(read_i32(raw("2.5"))), R"(invalid type: string "2.5", expected i32)");
    EXPECT_EQ(read_u64(raw("18446744073709551615")), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(error_of(read_usize(raw("0x7"))), R"(invalid type: string "0x7", expected usize)");
    EXPECT_EQ(error_of(read_u64(raw("18446744073709551616"))), R"(invalid type: string "18446744073709551616", expected u64)");
}

TEST(ValueForms, Floats) {
    EXPECT_EQ(read_f64(raw("1e3")), 1000.0);
    EXPECT_EQ(read_f64(raw(".5")), 0.5);
    EXPECT_EQ(read_f64(raw("5.")), 5.0);
    EXPECT_EQ(read_f64(raw(" 0.5 ")), 0.5);
    EXPECT_EQ(read_f64(raw("+2.5E-1")), 0.25);
    EXPECT_EQ(read_f64(raw("-inf")), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(read_f64(raw("Infinity")), std::numeric_limits<double>::infinity());
    // NaN is unequal to itself, so EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(*read_f64(raw("NaN"))));
    EXPECT_TRUE(std::isnan(*read_f32(raw("-nan"))));
    // Too large or too small a number is not an error: it becomes infinity or zero. The float
    // reader has its own limit, so 1e39 is infinite there though a double could hold it.
    EXPECT_EQ(read_f64(raw("1e400")), std::numeric_limits<double>::infinity());
    EXPECT_EQ(read_f64(raw("-1e-400")), -0.0);
    EXPECT_EQ(read_f32(raw("1e39")), std::numeric_limits<float>::infinity());
    EXPECT_EQ(read_f32(raw("0.1")), 0.1f);
    for (const auto* text : {"1,5", "", ".", "e5", "1e", "0x10", "nan(1)", "in", "1.5.2", "- 1", "++1"})
        EXPECT_EQ(error_of(read_f64(raw(text))), "invalid type: string \"" + std::string(text) + "\", expected f64");
    EXPECT_EQ(error_of(read_f32(raw("440Hz"))), R"(invalid type: string "440Hz", expected f32)");
}

// Plain decimals are read without the general parser when one division gives them exactly; the
// value must be the correctly rounded one all the same, at the limits of that path and beyond.
template <class F>
void expect_plain_decimals_round_correctly() {
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937_64 random(7);
    // The chosen texts lie around the limits of exact arithmetic. 9007199254740992 is 2^53 and
    // 16777216 is 2^24, beyond which double and float skip integers: 16777217 lies half way
    // between two floats and rounds to the even one, 16777216. 0.0000000001 divides by 10^10, the
    // largest power of ten a float holds exactly; the text after it goes one further.
    std::vector<std::string> texts = {"9007199254740992", "9007199254740993", "900719925474099.3", "16777216",
                                      "16777217", "1677721.7", "0.0000000000000000000001", "0.00000000000000000000001",
                                      "1234567890123456789", "12345678901234567890", "-0", "-0.0", "0.1", "2.5",
                                      "0.3", "1.0000001", "4.35", "3.4028235", "0.0000000001", "0.00000000001",
                                      // Exactly half way between two doubles, and exact, past 2^53.
                                      "9007199254740995", "4503599627370497.5", "18014398509481985",
                                      "0.99999999999999999", "9999999999999999999", "0.1000000000000000055511151231257827"};
    for (int i = 0; i < 100000; ++i) {
        // Shifting by 0 to 63 bits spreads the lengths from 1 to 20 digits; unshifted values would
        // nearly all be long ones.
        const auto digits = std::to_string(random() >> (random() % 64));
        // The point may fall anywhere, both ends included: "1234" with 2 gives "12.34", with 4
        // stays an integer, and with 0 becomes a fraction after "0.".
        const auto point = random() % (digits.size() + 1);
        auto text = (random() % 2 ? "-" : "") + digits.substr(0, point);
        // Leading zeros in the fraction give small values with long fractions.
        if (point == 0) text += "0." + std::string(random() % 16, '0') + digits;
        else if (point < digits.size()) text += "." + digits.substr(point);
        texts.push_back(text);
    }
    using Bits = std::conditional_t<sizeof(F) == 8, std::uint64_t, std::uint32_t>;
    for (const auto& text : texts) {
        F expected{};
        std::from_chars(text.data(), text.data() + text.size(), expected);
        F read{};
        if constexpr (std::is_same_v<F, double>) read = read_f64(raw(text)).value();
        else read = read_f32(raw(text)).value();
        // Comparing bits also tells -0 from 0, which == treats as equal, and accepts no difference
        // in the last place.
        ASSERT_EQ(std::bit_cast<Bits>(read), std::bit_cast<Bits>(expected)) << text;
    }
}

// Both types are needed because each has its own limits for an exact division.
TEST(ValueForms, PlainDecimalsRoundCorrectly) {
    expect_plain_decimals_round_correctly<double>();
    expect_plain_decimals_round_correctly<float>();
}

// The plain forms take the reader's place for the texts the writer writes; where one gives a value
// it is the reader's, and where it gives none the reader decides (its value or its message).
template <class T>
void expect_plain_form_agrees(Plain<T> (*plain)(const XmlValue&) noexcept, ReadResult<T> (*read)(const XmlValue&),
                              std::initializer_list<std::string_view> written, std::initializer_list<std::string_view> others) {
    for (const auto text : written) {
        const auto value = raw(text);
        // A text the writer produces must be taken by the plain form itself; falling back to the
        // reader counts as a failure here.
        ASSERT_TRUE(plain(value)) << text;
        EXPECT_EQ(*plain(value), read(value).value()) << text;
    }
    for (const auto text : others) {
        const auto value = raw(text);
        // No value is a valid answer for these texts, so only a value that is given gets compared.
        if (const auto p = plain(value)) {
            EXPECT_EQ(*p, read(value).value()) << text;
        }
    }
}

TEST(ValueForms, PlainFormsAgreeWithTheirReaders) {
    // Shared by the number types. Some of these are valid for one reader and refused by another,
    // such as "1e3", which is why they are held to agreement and not to a fixed result.
    const std::initializer_list<std::string_view> odd = {"", " ", "+", "-", " 1", "1 ", "+1", "-0", "&#49;", "1&amp;",
                                                         "0x1", "1e3", "1.", ".5", "99999999999999999999", "True"};
    expect_plain_form_agrees<bool>(plain_bool, read_bool, {"True", "False", "true", "FALSE"}, {"&#84;rue", " True", "yes"});
    expect_plain_form_agrees<std::uint8_t>(plain_u8, read_u8, {"0", "12", "255"}, odd);
    expect_plain_form_agrees<std::uint32_t>(plain_u32, read_u32, {"0", "4294967295", "007"}, odd);
    expect_plain_form_agrees<std::uint64_t>(plain_u64, read_u64, {"18446744073709551615", "3502380170"}, odd);
    expect_plain_form_agrees<std::int32_t>(plain_i32, read_i32, {"-990", "0", "2147483647", "-2147483648"}, odd);
    expect_plain_form_agrees<float>(plain_f32, read_f32, {"0.558836", "-11.692864", "440", "1.5"}, odd);
    expect_plain_form_agrees<double>(plain_f64, read_f64, {"-18.675848316124327", "2.470308548107146", "-0"}, odd);
    // The refused characters sit just outside the hexadecimal ranges: the colon follows 9, the at
    // sign precedes A, the backquote precedes a, and G and g follow F and f.
    expect_plain_form_agrees<std::uint32_t>(plain_checksum, read_checksum, {"2E8C14BF", "0", "ffffffff", "1f", "0A"},
                                            {"G", "0x1F", " 1f", "1F ", "+1f", "123456789", "1:", "1@", "1`", "1g"});
    expect_plain_form_agrees<std::uint32_t>(plain_checksum, read_checksum, {}, odd);
    // or_zero picks which pair of functions is compared, and written says whether the plain form
    // has to give a value. A failed ASSERT_TRUE leaves only this lambda, so the remaining texts
    // are still checked.
    const auto same_duration = [](std::string_view text, bool or_zero, bool written) {
        const auto value = raw(text);
        const auto plain = or_zero ? plain_duration_or_zero(value) : plain_duration(value);
        const auto read = or_zero ? read_duration_or_zero(value) : read_duration(value);
        if (written) {
            ASSERT_TRUE(plain) << text;
        }
        if (plain) {
            // The reader's success is tested first, so a plain value for a text the reader refuses
            // is a failure and the reader's result is not dereferenced.
            EXPECT_TRUE(read && plain->secs == read->secs && plain->nanos == read->nanos) << text;
        }
    };
    for (const auto text : {"00:18:31.5313899", "01:02:13", "1:2:3", "100:00:00", "2000:00:00"}) same_duration(text, false, true);
    for (const auto text : {"00:00:0&#49;", "0a:00:00", "+1:2:3", "1:2", "", "00:00:01.5s"}) same_duration(text, false, false);
    // Empty text must give a value through the or-zero pair, while the list above allows the
    // ordinary plain form to give none.
    for (const auto text : {"", "00:00:00"}) same_duration(text, true, true);
    // The argument only carries the type. Names are matched to enumerators by position, so the
    // name table must keep the order of the enumeration, with values counting up from 0.
    const auto every_name_reads_back = [](auto type) {
        using E = decltype(type);
        for (std::size_t i = 0; i < EnumNames<E>::names.size(); ++i) {
            const auto name = EnumNames<E>::names[i];
            const auto plain = plain_enum<E>(raw(name));
            ASSERT_TRUE(plain) << name;
            EXPECT_EQ(*plain, static_cast<E>(i)) << name;
            // One character too many at the end or one missing at the start must be refused, so a
            // match on part of a name is not enough.
            EXPECT_FALSE(plain_enum<E>(raw(std::string(name) + "x"))) << name;
            EXPECT_FALSE(plain_enum<E>(raw(name.substr(1)))) << name;
        }
    };
    every_name_reads_back(Trigger{});
    every_name_reads_back(FadeCurve{});
    every_name_reads_back(GoAction{});
    every_name_reads_back(ClickSound{});
    every_name_reads_back(BandType{});
    every_name_reads_back(CutKind{});
    every_name_reads_back(OutputLayout{});
    for (const auto text : {"linear", "Linear ", "&#76;inear", ""}) EXPECT_FALSE(plain_enum<FadeCurve>(raw(text))) << text;
}

TEST(ValueForms, FloatWrittenForm) {
    const auto text = [](auto v) {
        std::string s;
        append_float_text(s, v);
        return s;
    };
    EXPECT_EQ(text(1000.0f), "1000");
    EXPECT_EQ(text(0.5), "0.5");
    EXPECT_EQ(text(-3.5f), "-3.5");
    // A float gets the shortest text that identifies it as a float; widened to double first, 0.1f
    // would come out as 0.10000000149011612.
    EXPECT_EQ(text(0.1f), "0.1");
    EXPECT_EQ(text(0.7f), "0.7");
    // Small values are written out in full, without an exponent.
    EXPECT_EQ(text(1e-7), "0.0000001");
    EXPECT_EQ(text(-0.0), "-0");
    EXPECT_EQ(text(1.0), "1");
    EXPECT_EQ(text(std::numeric_limits<double>::quiet_NaN()), "NaN");
    // NaN loses its sign in the text, whereas negative zero and negative infinity keep theirs.
    EXPECT_EQ(text(-std::numeric_limits<float>::quiet_NaN()), "NaN");
    EXPECT_EQ(text(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(text(-std::numeric_limits<double>::infinity()), "-inf");
    // Every written text reads back to the same value, the extremes included.
    for (const double v : {std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(), 0.1 + 0.2,
                           -123456.789e-30}) {
        EXPECT_EQ(read_f64(raw(text(v))), v);
    }
    // The literal 16777217.0f is already rounded to 16777216 when compiled, so this checks the
    // value at the edge of exact float integers.
    for (const float v : {std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(), 16777217.0f})
        EXPECT_EQ(read_f32(raw(text(v))), v);
}

TEST(ValueForms, Enumerations) {
    EXPECT_EQ(read_enum<FadeCurve>(raw("SCurve")), FadeCurve::SCurve);
    EXPECT_EQ(read_enum<BandType>(raw("&#80;eak")), BandType::Peak);
    // The message lists the names in the order of the enumeration. Three or more names follow "one
    // of", two are joined by "or", and a single one stands alone, as the cases below show.
    EXPECT_EQ(error_of(read_enum<FadeCurve>(raw("linear"))),
              "unknown variant `linear`, expected one of `EqualPower`, `Linear`, `Exponential`, `SCurve`");
    EXPECT_EQ(error_of(read_enum<CutKind>(raw("Butterworth "))),
              "unknown variant `Butterworth `, expected `Butterworth` or `LinkwitzRiley`");
    EXPECT_EQ(error_of(read_enum<OutputLayout>(raw("stereo"))), "unknown variant `stereo`, expected `Stereo` or `Mono`");
    EXPECT_EQ(error_of(read_enum<ClickSound>(raw("drum"))),
              "unknown variant `drum`, expected one of `Beep`, `Wood`, `Tick`, `FullRange`");
    EXPECT_EQ(error_of(read_enum<Trigger>(raw("atmarker"))),
              "unknown variant `atmarker`, expected one of `AfterPreviousWithDelay`, `ImmediateWithDelay`, "
              "`WithPreviousWithDelay`, `AtMarker`, `EndAtMarker`, `SyncToClick`");
    EXPECT_EQ(error_of(read_enum<BandType>(raw("peak"))),
              "unknown variant `peak`, expected one of `Peak`, `LowShelf`, `HighShelf`, `LowCut`, `HighCut`, "
              "`Notch`, `Tilt`");
    EXPECT_EQ(error_of(read_enum<GoAction>(raw(" PlayCue"))),
              "unknown variant ` PlayCue`, expected one of `SelectCue`, `PlayCue`, `StopCue`, `StopLoop`, "
              "`StopAllCues`, `StopAllCuesBefore`, `TimecodeStart`, `TimecodeStop`, `Wait`");
    // Calls unknown_variant directly with a list of one name, to reach the wording for a single
    // choice.
    const std::string_view one[] = {"Only"};
    EXPECT_EQ(unknown_variant("x", one).message, "unknown variant `x`, expected `Only`");
}

TEST(ValueForms, Checksums) {
    // The literal is split after \xA0 because a hexadecimal escape takes in every hex digit that
    // follows, and 1F would become part of it. The bytes are UTF-8 for a no-break space and an em
    // space, so trimming covers more than ASCII blanks.
    for (const auto* text : {"1F", "+1f", "0000001F", " 1f\t", "\xC2\xA0" "1F\xE2\x80\x83"}) EXPECT_EQ(parse_checksum_text(text), 31u) << text;
    EXPECT_EQ(parse_checksum_text("1A2B3C4D"), 0x1A2B3C4Du);
    // The value counts, not the number of digits: fifteen digits are fine here, as abc is 10 * 256
    // + 11 * 16 + 12 = 2748.
    EXPECT_EQ(parse_checksum_text("000000000000abc"), 2748u);
    EXPECT_EQ(parse_checksum_text("FFFFFFFF"), 0xFFFFFFFFu);
    // Unreadable text gives 0 and no error, so a caller cannot tell it from a stored zero.
    // 100000000 needs 33 bits and counts as unreadable too.
    for (const auto* text : {"", "+", "-1", "0x1F", "G", "100000000", "123456789"}) EXPECT_EQ(parse_checksum_text(text), 0u) << text;
    std::string written;
    // The written form is padded to eight digits with capital letters, so 255 becomes 000000FF.
    append_checksum_text(written, 255);
    EXPECT_EQ(written, "000000FF");
}

}  // namespace
}  // namespace tolvane::engine::project
