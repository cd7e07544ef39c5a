/*
 * Turns attribute text into typed values and values back into text. Reading goes in stages: a
 * quick one-pass reader takes the spelling the writer produces, and what it declines goes to a
 * general reader that also accepts signs, blanks or exponents where the type allows them. The
 * `read_*` functions wrap these stages and build an error on refusal, while the `plain_*`
 * functions return a value and a flag with no error. A quick reader has to agree with the general
 * one on any text it accepts, so a change to one form usually touches both. Numbers are parsed
 * from the raw attribute text; booleans, durations and checksums that hold references are resolved
 * first.
 */
#include "engine/project/value_forms.hpp"

#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <type_traits>

#include <fmt/format.h>

#include "engine/project/text_scan.hpp"

namespace tolvane::engine::project {
namespace {

// The four characters XML counts as white space. Checksums are trimmed by the wider Unicode rule
// instead, through trim_unicode_space.
constexpr bool is_xml_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Returns a view into the caller's text, so nothing is copied and the result lives no longer than
// that text.
std::string_view trim_xml_blanks(std::string_view text) noexcept {
    while (!text.empty() && is_xml_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_xml_blank(text.back())) text.remove_suffix(1);
    return text;
}

// The writer's form of a number, digits alone (fewer than twenty, which cannot overflow), read in
// one pass into `out`; false, `out` untouched, for any other text. Stored rather than returned in
// an optional, for the reason `Plain` gives.
bool plain_digits(std::string_view text, std::uint64_t& out) noexcept {
    // Nineteen nines are still below 2^64 (about 1.8 * 10^19). Twenty digits may or may not fit,
    // so those go to the checked reader.
    if (text.empty() || text.size() >= 20) return false;
    std::uint64_t value = 0;
    bool digits = true;
    for (const char c : text) {
        // There is no early exit: a character that is not a digit clears the flag, and the garbage
        // it adds to `value` wraps harmlessly in unsigned arithmetic and is dropped below.
        digits &= is_digit(c);
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (digits) out = value;
    return digits;
}

// Only `a` is folded, so `lower` must already be in lower case.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view lower) noexcept {
    if (a.size() != lower.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// The syntax check of a decimal float; on success the text for from_chars (sign "+" dropped),
// whether it is negative, and the decimal exponent of its leading significant digit (for
// deciding between infinity and zero when the value is out of the type's range).
struct FloatSyntax {
    // A view into the text that was checked, which must outlive this struct. Left empty for the
    // special values, which never reach from_chars.
    std::string_view number;
    bool negative = false;
    bool special = false;  // inf / infinity / nan
    double special_value = 0.0;
    // "123.4" gives 2 and "0.00123" gives -3, with any written exponent added. Used only when
    // from_chars reports a value out of range.
    std::int64_t magnitude = 0;
};

// Walks the text once: blanks, sign, special names, integer digits, fraction, exponent. It
// converts nothing itself except the special names; its job is to refuse what from_chars would
// accept only in part, and to note the magnitude that from_chars does not report.
std::optional<FloatSyntax> check_float_syntax(std::string_view text) noexcept {
    text = trim_xml_blanks(text);
    FloatSyntax out;
    std::string_view body = text;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        out.negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (equals_ignoring_ascii_case(body, "inf") || equals_ignoring_ascii_case(body, "infinity")) {
        out.special = true;
        out.special_value = out.negative ? -std::numeric_limits<double>::infinity()
                                         : std::numeric_limits<double>::infinity();
        return out;
    }
    if (equals_ignoring_ascii_case(body, "nan")) {
        out.special = true;
        // The sign of a "-nan" has no effect on the value returned.
        out.special_value = std::numeric_limits<double>::quiet_NaN();
        return out;
    }
    std::size_t i = 0;
    std::size_t int_digits = 0, frac_digits = 0;
    std::int64_t leading = 0;  // decimal exponent of the first non-zero digit
    bool seen_nonzero = false;
    while (i < body.size() && is_digit(body[i])) {
        if (!seen_nonzero && body[i] != '0') seen_nonzero = true;
        // Counts integer digits from the first non-zero one on, so leading zeros do not raise the
        // magnitude: "00123" counts three.
        if (seen_nonzero) ++leading;
        ++i;
        ++int_digits;
    }
    // From a count to an exponent: three digits mean a leading digit worth 10^2.
    if (seen_nonzero) leading -= 1;
    if (i < body.size() && body[i] == '.') {
        ++i;
        // Zeros between the point and the first non-zero digit, counted only while no such digit
        // has been seen. In "0.00123" there are two, so the leading digit stands at 10^-3.
        std::int64_t zeros = 0;
        while (i < body.size() && is_digit(body[i])) {
            if (!seen_nonzero) {
                if (body[i] != '0') {
                    seen_nonzero = true;
                    leading = -(zeros + 1);
                } else {
                    ++zeros;
                }
            }
            ++i;
            ++frac_digits;
        }
    }
    // One side of the point may be empty, so "5." and ".5" pass, but a lone "." or a bare sign
    // does not.
    if (int_digits + frac_digits == 0) return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
            exp_negative = body[i] == '-';
            ++i;
        }
        // An "e" must be followed by digits. from_chars would read "5e" as 5 and stop before the
        // "e".
        if (i >= body.size() || !is_digit(body[i])) return std::nullopt;
        std::int64_t exp = 0;
        while (i < body.size() && is_digit(body[i])) {
            // Digits past this bound are still consumed but no longer counted. The exponent
            // therefore stays below 10^10 and cannot overflow, and its sign alone then settles
            // infinity or zero for any text of realistic length.
            if (exp < 1'000'000'000) exp = exp * 10 + (body[i] - '0');
            ++i;
        }
        leading += exp_negative ? -exp : exp;
    }
    // Anything left over, such as a second point or a blank inside the number, refuses the whole
    // text.
    if (i != body.size()) return std::nullopt;
    out.magnitude = leading;
    // from_chars takes a leading minus but not a plus.
    out.number = out.negative ? text.substr(text.size() - body.size() - 1) : body;
    return out;
}

// The form the writer gives most values, an optional "-", digits, and a fraction of digits, read
// as its digits divided by a power of ten: when the type holds both exactly, the quotient is the
// correctly rounded value, the one from_chars gives. None for any other text and where the
// division cannot be shown exact, which the general reader below then reads.
template <class F>
Plain<F> exact_decimal(std::string_view text) noexcept {
    // Largest integer and power of ten the type holds exactly.
    constexpr std::uint64_t max_mantissa = std::uint64_t{1} << std::numeric_limits<F>::digits;
    // Ten to the n is exact while 5^n fits the significand, the factors of two going into the
    // exponent: 5^22 is below 2^53, and 5^10 = 9765625 is below 2^24 while 5^11 is not.
    constexpr std::size_t max_fraction = std::is_same_v<F, double> ? 22 : 10;
    constexpr std::size_t max_digits = 19;  // below 10^19: no overflow of 64 bits
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p != end && *p == '-';
    // Steps over the minus sign by adding the flag as 0 or 1.
    p += negative;
    const char* const digits_begin = p;
    // May wrap on a long run of digits. That is harmless because the digit count is checked before
    // the mantissa is used.
    std::uint64_t mantissa = 0;
    while (p != end && is_digit(*p)) mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p++ - '0');
    const auto int_digits = static_cast<std::size_t>(p - digits_begin);
    // Also turns away "+5", ".5", " 5" and "inf", which the general reader accepts.
    if (int_digits == 0) return {};
    std::size_t fraction = 0;
    if (p != end) {
        if (*p != '.') return {};
        const char* const fraction_begin = ++p;
        while (p != end && is_digit(*p)) mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p++ - '0');
        fraction = static_cast<std::size_t>(p - fraction_begin);
        // A point needs digits after it, and nothing may follow them, so "5." and "1.5e3" are left
        // to the general reader.
        if (p != end || fraction == 0) return {};
    }
    // Counts leading zeros too, so a long zero-padded number takes the general path although its
    // value is small. With at least one integer digit, `fraction` is at most 18 from here on,
    // which keeps it inside both tables of powers.
    if (int_digits + fraction > max_digits) return {};
    if (mantissa <= max_mantissa && fraction <= max_fraction) {
        // One division of two exact operands rounds once, hence correctly. "12.5" becomes 125 /
        // 10, and "0.1" becomes 1 / 10.
        const F value = static_cast<F>(mantissa) / static_cast<F>(powers[fraction]);
        // The sign goes on last, so "-0" gives negative zero, as from_chars does.
        return {negative ? -value : value, true};
    }
    // Longer mantissas (a double's shortest text has up to seventeen digits): an x87 long double
    // holds them and ten to the nineteenth exactly, so its quotient is the exact value rounded to 64
    // bits. Rounded again to a float it is still the correctly rounded value (64 bits are more
    // than twice a float's 24 and two); to a double it is, except when its eleven low bits sit
    // exactly half way between two doubles, where the exact value may lie on either side.
    if constexpr (std::numeric_limits<long double>::digits == 64 && std::endian::native == std::endian::little) {
        static constexpr long double long_powers[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                                      1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
                                                      1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L};
        const long double quotient = static_cast<long double>(mantissa) / long_powers[fraction];
        if constexpr (std::is_same_v<F, double>) {
            std::uint64_t significand;
            // The x87 format keeps its 64-bit significand in the first eight bytes on a
            // little-endian machine, with the sign and exponent after it.
            std::memcpy(&significand, &quotient, sizeof significand);
            // A double keeps 53 of the 64 bits, so 0x7FF masks the eleven that get dropped and
            // 0x400 is exactly half of their range. The quotient may already have been rounded to
            // that tie, which hides the side the true value was on.
            if ((significand & 0x7FF) == 0x400) return {};
        }
        const F value = static_cast<F>(quotient);
        return {negative ? -value : value, true};
    }
    return {};
}

// Tries the quick division, then the syntax check, then from_chars. The check has to come before
// from_chars, which knows nothing of surrounding blanks or a leading plus and stops quietly at the
// first character it cannot use.
template <class F>
std::optional<F> parse_float(std::string_view text) noexcept {
    if (const auto exact = exact_decimal<F>(text)) return *exact;
    const auto syntax = check_float_syntax(text);
    if (!syntax) return std::nullopt;
    if (syntax->special) return static_cast<F>(syntax->special_value);
    F value{};
    const auto* first = syntax->number.data();
    const auto* last = first + syntax->number.size();
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    // from_chars reports overflow and underflow with the same code and leaves `value` unchanged,
    // so the magnitude decides. "1e400" has magnitude 400 and becomes infinity; "-1e-400" has -400
    // and becomes negative zero. Neither is an error.
    if (result.ec == std::errc::result_out_of_range) {
        const F magnitude = syntax->magnitude > 0 ? std::numeric_limits<F>::infinity() : F{0};
        return syntax->negative ? -magnitude : magnitude;
    }
    if (result.ec != std::errc{} || result.ptr != last) return std::nullopt;
    return value;
}

// The number reader's failure: the stored text, or the resolved one when it holds references.
ReadError number_error(const XmlValue& value, std::string_view type_word) {
    if (!value.has_reference) return invalid_type(value.raw, type_word);
    // Resolving is needed only for the message, so its cost falls on the failure path. If the
    // references themselves cannot be resolved, that error is returned in place of the type error.
    auto text = xml_value_to_string(value);
    if (!text) return std::move(text.error());
    return invalid_type(*text, type_word);
}

// Eight bytes at `p` as one word, the first in its lowest byte.
std::uint64_t load_le64(const char* p) noexcept {
    std::uint64_t word;
    // Copying the bytes works at any alignment. The caller must make sure that eight bytes can be
    // read at `p`.
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
    return word;
}

// Whether all eight bytes of `word` are ASCII digits.
constexpr bool eight_digits(std::uint64_t word) noexcept {
    // A digit is 0x30 to 0x39, so its high half is 3 and stays 3 after adding 6. For '5' the two
    // parts are 0x30 and 0x03, together 0x33. For ':' (0x3A) the sum is 0x40, giving 0x34, which
    // fails. A byte large enough to carry into its neighbour already fails by its own high half.
    return ((word & 0xF0F0F0F0F0F0F0F0) | (((word + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) ==
           0x3333333333333333;
}

// The number the eight digits of `word` spell, the first byte the most significant digit: pairs,
// then fours, then the eight combined by multiplications.
constexpr std::uint32_t eight_digits_value(std::uint64_t word) noexcept {
    // Assumes that the bytes are digits; otherwise the result is meaningless, though still
    // defined.
    word -= 0x3030303030303030;
    // Afterwards bytes 0, 2, 4 and 6 hold the pairs: "12345678" gives 12, 34, 56 and 78. No sum
    // exceeds 99, so nothing carries between bytes.
    word = word * 10 + (word >> 8);
    constexpr std::uint64_t mask = 0x000000FF000000FF;
    constexpr std::uint64_t mul1 = 100 + (std::uint64_t{1000000} << 32);
    constexpr std::uint64_t mul2 = 1 + (std::uint64_t{10000} << 32);
    // The upper half of the sum collects the result: 12 * 1000000 + 56 * 100 from the first
    // product and 34 * 10000 + 78 from the second, which is 12345678. The lower half stays too
    // small to carry into it.
    return static_cast<std::uint32_t>((((word & mask) * mul1) + (((word >> 16) & mask) * mul2)) >> 32);
}

// Durations are capped at 1000 hours.
constexpr std::uint64_t max_duration_secs = 3'600'000;

// The form every saved duration has, "h:m:s" with at most nine plain digits a part and an
// optional fraction of digits, read in one pass; none for any other text, which the general
// reader below then reads or refuses with its message.
Plain<core::Duration> plain_duration_text(std::string_view text) noexcept {
    // The writer's own form below 100 hours, "hh:mm:ss" or "hh:mm:ss.fffffff", read eight bytes
    // at a time.
    if (text.size() == 8 || (text.size() == 16 && text[8] == '.')) {
        constexpr std::uint64_t colons = 0xFF'0000'FF'0000;  // bytes 2 and 5
        const auto clock = load_le64(text.data());
        // Puts '0' in place of the two colon bytes, so that one test covers the six clock digits.
        // The colons are compared separately on the next line.
        const auto clock_digits = (clock & ~colons) | (0x30'0000'30'0000 & colons);
        bool plain = (clock & colons) == (0x3A'0000'3A'0000 & colons) && eight_digits(clock_digits);
        std::uint32_t ticks = 0;
        if (text.size() == 16) {
            const auto fraction_digits = (load_le64(text.data() + 8) & ~std::uint64_t{0xFF}) | 0x30;  // '.' as '0'
            plain = plain && eight_digits(fraction_digits);
            // Computed even when the digit test failed; `plain` then keeps the value from being
            // used. With the point read as '0', the result is the seven-digit count of 100 ns
            // units.
            ticks = eight_digits_value(fraction_digits);
        }
        // A text of the right length in another layout, such as "1:02:003", falls through to the
        // loop below.
        if (plain) {
            // The digit at character position `i` of the text, since the first character sits in
            // the lowest byte.
            const auto d = [&](int i) { return static_cast<std::uint32_t>((clock_digits >> (8 * i)) & 0xFF) - '0'; };
            // At most 99:99:99, which is 362439 seconds, so the cap on durations cannot be reached
            // here.
            const std::uint64_t secs =
                (d(0) * 10 + d(1)) * std::uint64_t{3600} + (d(3) * 10 + d(4)) * 60u + d(6) * 10 + d(7);
            return {core::Duration{secs, ticks * 100}, true};
        }
    }
    std::uint64_t parts[3] = {};
    std::size_t i = 0;
    for (std::size_t part = 0; part < 3; ++part) {
        const std::size_t begin = i;
        std::uint64_t value = 0;
        for (; i < text.size() && is_digit(text[i]); ++i) value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        // Nine digits a part keep the total far below 2^64. A longer run may have wrapped `value`,
        // and is dropped here before it is stored.
        if (i == begin || i - begin > 9) return {};
        parts[part] = value;
        if (part < 2) {
            if (i == text.size() || text[i] != ':') return {};
            ++i;
        }
    }
    std::uint32_t nanos = 0;
    // A point with nothing after it is accepted as a zero fraction, as in parse_duration_text.
    if (i < text.size()) {
        if (text[i] != '.') return {};
        std::size_t digits = 0;
        for (++i; i < text.size(); ++i, ++digits) {
            if (!is_digit(text[i])) return {};
            // Digits past the ninth are checked but dropped, so the fraction is cut off, not
            // rounded.
            if (digits < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(text[i] - '0');
        }
        // Scales a short fraction to nanoseconds: ".25" holds 25 after two digits and seven more
        // factors of ten make it 250000000.
        for (; digits < 9; ++digits) nanos *= 10;
    }
    const std::uint64_t total = parts[0] * 3600 + parts[1] * 60 + parts[2];
    if (total > max_duration_secs || (total == max_duration_secs && nanos > 0))
        return {core::Duration{max_duration_secs, 0}, true};
    return {core::Duration{total, nanos}, true};
}

// The limit of `T` goes into the parse, so the cast back to `T` loses nothing. `type_word` only
// appears in the error text.
template <class T>
ReadResult<T> read_unsigned(const XmlValue& value, std::string_view type_word) {
    const auto parsed = parse_unsigned_text(value.raw, std::numeric_limits<T>::max());
    if (!parsed) return core::unexpected(number_error(value, type_word));
    return static_cast<T>(*parsed);
}

}  // namespace

// ---- text forms ---------------------------------------------------------------------------------

core::expected<core::Duration, std::string> parse_duration_text(std::string_view text) {
    if (const auto plain = plain_duration_text(text)) return *plain;
    std::string_view main = text;
    std::uint32_t nanos = 0;
    // Splits at the first point, so a second one lands in the fraction and is refused there as a
    // character that is not a digit.
    if (const auto point = text.find('.'); point != std::string_view::npos) {
        const auto fraction = text.substr(point + 1);
        for (const char c : fraction)
            if (!is_digit(c)) return core::unexpected(fmt::format("invalid fractional seconds: {}", value_excerpt(text)));
        // Reads exactly nine places, filling up with zeros or cutting off what is beyond.
        for (std::size_t i = 0; i < 9; ++i) {
            nanos = nanos * 10 + (i < fraction.size() ? static_cast<std::uint32_t>(fraction[i] - '0') : 0);
        }
        main = text.substr(0, point);
    }
    std::array<std::string_view, 3> parts;
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        const auto colon = main.find(':', start);
        // Tested before the store below, so a fourth part is refused and never written past the
        // end of `parts`.
        if (count == 3) return core::unexpected(fmt::format("invalid duration format: {}", value_excerpt(main)));
        parts[count++] = main.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    if (count != 3) return core::unexpected(fmt::format("invalid duration format: {}", value_excerpt(main)));
    static constexpr std::array<std::string_view, 3> part_names{"hours", "minutes", "seconds"};
    std::array<std::uint64_t, 3> values{};
    for (std::size_t i = 0; i < 3; ++i) {
        // The full 64-bit range is allowed because minutes and seconds may exceed 59: "0:90:0" is
        // an hour and a half.
        const auto v = parse_unsigned_digits(parts[i], std::numeric_limits<std::uint64_t>::max());
        if (!v) return core::unexpected(fmt::format("invalid {}: {}", part_names[i], value_excerpt(main)));
        values[i] = *v;
    }
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    // Dividing the limit tests the products before they are formed; the sums below are tested the
    // same way by subtraction.
    if (values[0] > max / 3600 || values[1] > max / 60)
        return core::unexpected(fmt::format("duration out of range: {}", value_excerpt(main)));
    std::uint64_t total = values[0] * 3600;
    const std::uint64_t minutes = values[1] * 60;
    if (total > max - minutes) return core::unexpected(fmt::format("duration out of range: {}", value_excerpt(main)));
    total += minutes;
    if (total > max - values[2]) return core::unexpected(fmt::format("duration out of range: {}", value_excerpt(main)));
    total += values[2];
    // Two limits apply: a total that does not fit 64 bits is an error, while one that fits but
    // passes the cap is shortened to it. "2000:00:00" reads as 1000 hours, and "1000:00:00.5"
    // loses its fraction.
    if (total > max_duration_secs || (total == max_duration_secs && nanos > 0)) return core::Duration{max_duration_secs, 0};
    return core::Duration{total, nanos};
}

// Blanks are not trimmed here, unlike in the number forms.
std::optional<bool> parse_bool_text(std::string_view text) noexcept {
    if (text == "True" || text == "true" || text == "TRUE") return true;
    if (text == "False" || text == "false" || text == "FALSE") return false;
    return std::nullopt;
}

std::optional<std::uint64_t> parse_unsigned_text(std::string_view text, std::uint64_t max) noexcept {
    // Plain digits above `max` are refused at once, as the general reader would only refuse them
    // again. Blanks, a plus sign and texts of twenty or more digits, the largest 64-bit value
    // among them, go on to the next line.
    if (std::uint64_t value; plain_digits(text, value)) return value <= max ? std::optional(value) : std::nullopt;
    return parse_unsigned_digits(trim_xml_blanks(text), max);
}

std::optional<std::int32_t> parse_i32_text(std::string_view text) noexcept {
    text = trim_xml_blanks(text);
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
        // parse_unsigned_digits accepts a leading plus of its own, so without this test "-+5"
        // would read as -5.
        if (!text.empty() && text.front() == '+') return std::nullopt;
    }
    const auto magnitude = parse_unsigned_digits(text, std::numeric_limits<std::uint64_t>::max());
    if (!magnitude) return std::nullopt;
    if (negative) {
        // The negative side reaches one further than the positive. Negating in 64 bits lets
        // 2147483648 become the lowest 32-bit value without overflow.
        if (*magnitude > 2147483648ULL) return std::nullopt;
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(*magnitude));
    }
    if (*magnitude > 2147483647ULL) return std::nullopt;
    return static_cast<std::int32_t>(*magnitude);
}

std::optional<double> parse_f64_text(std::string_view text) noexcept { return parse_float<double>(text); }
std::optional<float> parse_f32_text(std::string_view text) noexcept { return parse_float<float>(text); }

// Has no failure result: a caller cannot tell a malformed checksum from a stored zero.
std::uint32_t parse_checksum_text(std::string_view text) noexcept {
    text = trim_unicode_space(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return 0;
    std::uint64_t value = 0;
    for (const char c : text) {
        std::uint32_t d;
        if (c >= '0' && c <= '9') d = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<std::uint32_t>(c - 'A' + 10);
        else return 0;
        value = value * 16 + d;
        // Checked after each digit, so `value` is below 2^32 before the next multiplication and
        // cannot overflow. Counting digits instead would refuse long texts that merely have
        // leading zeros.
        if (value > 0xFFFFFFFFULL) return 0;
    }
    return static_cast<std::uint32_t>(value);
}

namespace {
// `value` in decimal, with leading zeros up to `width` digits.
void append_zero_padded(std::string& out, std::uint64_t value, std::size_t width) {
    // Short path for the clock parts, which are nearly all two digits wide.
    if (width == 2 && value < 100) {
        const char pair[2] = {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
        out.append(pair, 2);
        return;
    }
    // Twenty characters hold the largest 64-bit value, so to_chars has room for any input.
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto length = static_cast<std::size_t>(end - digits);
    // `width` is a minimum: 1000 hours are written with all four digits.
    if (length < width) out.append(width - length, '0');
    out.append(digits, end);
}
}  // namespace

// Below 100 hours this produces the two layouts that plain_duration_text reads eight bytes at a
// time, so a change here would push saved files onto the slower path.
void append_duration_text(std::string& out, core::Duration d) {
    append_zero_padded(out, d.secs / 3600, 2);
    out.push_back(':');
    append_zero_padded(out, (d.secs % 3600) / 60, 2);
    out.push_back(':');
    append_zero_padded(out, d.secs % 60, 2);
    // Anything under 100 ns is dropped, and a fraction that comes to zero is left out with its
    // point. 1500 ns is 15 units and is written ".0000015". Seven places suffice only while
    // `nanos` is below one second.
    if (const auto ticks = d.nanos / 100; ticks != 0) {
        out.push_back('.');
        append_zero_padded(out, ticks, 7);
    }
}

std::string format_duration_text(core::Duration d) {
    std::string text;
    append_duration_text(text, d);
    return text;
}

namespace {
template <class F>
void append_float(std::string& out, F value) {
    // NaN is the one value unequal to itself. It and the infinities get fixed spellings, which
    // check_float_syntax reads back in any letter case.
    if (value != value) {
        out += "NaN";
        return;
    }
    if (value == std::numeric_limits<F>::infinity()) {
        out += "inf";
        return;
    }
    if (value == -std::numeric_limits<F>::infinity()) {
        out += "-inf";
        return;
    }
    // The longest positional text of a double (the smallest subnormal) is about 330 characters.
    char buffer[400];
    // Without a precision, to_chars gives the fewest digits that read back to the same value of
    // type `F`. A float therefore must not be widened to double first, or 0.1f would be written
    // with many more digits.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    out.append(buffer, result.ptr);
}
}  // namespace

void append_float_text(std::string& out, double value) { append_float(out, value); }
void append_float_text(std::string& out, float value) { append_float(out, value); }

void append_checksum_text(std::string& out, std::uint32_t checksum) {
    static constexpr char digits[] = "0123456789ABCDEF";
    // Starts at the top four bits and keeps leading zeros: 0x1A2B is written "00001A2B".
    for (int shift = 28; shift >= 0; shift -= 4) out.push_back(digits[(checksum >> shift) & 0xF]);
}

// ---- enumerations -------------------------------------------------------------------------------

ReadResult<std::size_t> variant_index(std::string_view text, std::span<const std::string_view> names) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == text) return i;
    return core::unexpected(unknown_variant(text, names));
}

// ---- readers of attribute values ---------------------------------------------------------------

ReadResult<std::string> read_text(const XmlValue& value) { return xml_value_to_string(value); }

ReadResult<bool> read_bool(const XmlValue& value) {
    // Without references the raw text is already the value, so no string needs to be built.
    if (!value.has_reference) {
        if (const auto b = parse_bool_text(value.raw)) return *b;
        return core::unexpected(invalid_boolean(value.raw));
    }
    PROJECT_TRY_DECLARE(const auto text, xml_value_to_string(value));
    if (const auto b = parse_bool_text(text)) return *b;
    return core::unexpected(invalid_boolean(text));
}

ReadResult<std::uint8_t> read_u8(const XmlValue& value) { return read_unsigned<std::uint8_t>(value, "u8"); }
ReadResult<std::uint32_t> read_u32(const XmlValue& value) { return read_unsigned<std::uint32_t>(value, "u32"); }
ReadResult<std::uint64_t> read_u64(const XmlValue& value) { return read_unsigned<std::uint64_t>(value, "u64"); }
ReadResult<std::uint64_t> read_usize(const XmlValue& value) { return read_unsigned<std::uint64_t>(value, "usize"); }

ReadResult<std::int32_t> read_i32(const XmlValue& value) {
    if (const auto v = parse_i32_text(value.raw)) return *v;
    return core::unexpected(number_error(value, "i32"));
}

ReadResult<float> read_f32(const XmlValue& value) {
    if (const auto v = parse_f32_text(value.raw)) return *v;
    return core::unexpected(number_error(value, "f32"));
}

ReadResult<double> read_f64(const XmlValue& value) {
    if (const auto v = parse_f64_text(value.raw)) return *v;
    return core::unexpected(number_error(value, "f64"));
}

ReadResult<core::Duration> read_duration(const XmlValue& value) {
    if (!value.has_reference) {
        // A duration in the usual form returns here without passing through a result that carries
        // an error string.
        if (const auto plain = plain_duration_text(value.raw)) return *plain;
        auto d = parse_duration_text(value.raw);
        if (!d) return core::unexpected(ReadError{std::move(d.error())});
        return *d;
    }
    PROJECT_TRY_DECLARE(const auto text, xml_value_to_string(value));
    auto d = parse_duration_text(text);
    if (!d) return core::unexpected(ReadError{std::move(d.error())});
    return *d;
}

ReadResult<core::Duration> read_duration_or_zero(const XmlValue& value) {
    // Only a truly empty attribute counts as zero; one holding just blanks goes on and is refused
    // as a malformed duration.
    if (value.raw.empty()) return core::Duration{};
    return read_duration(value);
}

ReadResult<std::uint32_t> read_checksum(const XmlValue& value) {
    // Malformed text gives 0 here too, so an error can come only from resolving references.
    if (!value.has_reference) return parse_checksum_text(value.raw);
    PROJECT_TRY_DECLARE(const auto text, xml_value_to_string(value));
    return parse_checksum_text(text);
}

// ---- the plain forms ---------------------------------------------------------------------------

Plain<bool> plain_bool(const XmlValue& value) noexcept {
    // None here is not a refusal: read_bool can still resolve the reference and find a valid
    // value.
    if (value.has_reference) return {};
    return plain_of(parse_bool_text(value.raw));
}

namespace {
template <class T>
Plain<T> plain_unsigned(const XmlValue& value) noexcept {
    // No test for references is needed: one begins with "&", which no number form accepts, so such
    // a value ends as none.
    if (std::uint64_t digits; plain_digits(value.raw, digits)) {
        if (digits > std::numeric_limits<T>::max()) return {};
        return {static_cast<T>(digits), true};
    }
    const auto parsed = parse_unsigned_text(value.raw, std::numeric_limits<T>::max());
    if (!parsed) return {};
    return {static_cast<T>(*parsed), true};
}

template <class F>
Plain<F> plain_float(const XmlValue& value) noexcept {
    if (const auto exact = exact_decimal<F>(value.raw)) return exact;
    return plain_of(parse_float<F>(value.raw));
}
}  // namespace

Plain<std::uint8_t> plain_u8(const XmlValue& value) noexcept { return plain_unsigned<std::uint8_t>(value); }
Plain<std::uint32_t> plain_u32(const XmlValue& value) noexcept { return plain_unsigned<std::uint32_t>(value); }
Plain<std::uint64_t> plain_u64(const XmlValue& value) noexcept { return plain_unsigned<std::uint64_t>(value); }
Plain<std::int32_t> plain_i32(const XmlValue& value) noexcept { return plain_of(parse_i32_text(value.raw)); }
Plain<float> plain_f32(const XmlValue& value) noexcept { return plain_float<float>(value); }
Plain<double> plain_f64(const XmlValue& value) noexcept { return plain_float<double>(value); }

Plain<core::Duration> plain_duration(const XmlValue& value) noexcept {
    if (value.has_reference) return {};
    return plain_duration_text(value.raw);
}

Plain<core::Duration> plain_duration_or_zero(const XmlValue& value) noexcept {
    if (value.raw.empty()) return {core::Duration{}, true};
    return plain_duration(value);
}

Plain<std::uint32_t> plain_checksum(const XmlValue& value) noexcept {
    // The one case with no result. Any other text yields a value, if need be the 0 of a malformed
    // checksum.
    if (value.has_reference) return {};
    // The writer's eight hexadecimal digits (or fewer): nothing to trim, nothing that overflows.
    const auto text = value.raw;
    if (!text.empty() && text.size() <= 8) {
        std::uint32_t checksum = 0;
        bool hex = true;
        for (const char c : text) {
            // Setting this bit folds 'A' to 'F' onto 'a' to 'f' and moves no other character into
            // that range.
            const auto lower = static_cast<char>(c | 0x20);
            const bool digit = is_digit(c);
            const bool letter = lower >= 'a' && lower <= 'f';
            hex &= digit || letter;
            // A character that is not hexadecimal adds a meaningless amount, which `hex` keeps
            // from being returned. Eight digits fill the 32 bits exactly.
            checksum = checksum * 16 + static_cast<std::uint32_t>(digit ? c - '0' : lower - 'a' + 10);
        }
        if (hex) return {checksum, true};
    }
    return {parse_checksum_text(text), true};
}

}  // namespace tolvane::engine::project
