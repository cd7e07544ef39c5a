#pragma once
// The value forms of project-file attributes: how each typed value is read from its text and
// written back. Reading is strict about form (a value that does not fit ends the read with its
// message); writing gives exactly one text per value.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/duration.hpp"
#include "engine/eq.hpp"
#include "engine/fade_curve.hpp"
#include "engine/output.hpp"
#include "engine/project/name_slots.hpp"
#include "engine/tracks/track.hpp"
#include "engine/project/read_error.hpp"
#include "engine/project/xml_reader.hpp"
#include "engine/text.hpp"

namespace tolvane::engine::project {

// ---- text forms, independent of XML ------------------------------------------------------------

// "hh:mm:ss[.fraction]" with any number of digits per part (minutes and seconds not limited to
// 59), one optional "+" per part, at most nine fraction digits used; capped at 1000 hours. The
// error text names what failed ("invalid duration format: 5").
core::expected<core::Duration, std::string> parse_duration_text(std::string_view text);

// Exactly True/true/TRUE or False/false/FALSE.
std::optional<bool> parse_bool_text(std::string_view text) noexcept;

// Blanks (space, tab, CR, LF) around the digits are ignored; one leading "+" (or "-" for the
// signed types); the value must fit.
std::optional<std::uint64_t> parse_unsigned_text(std::string_view text, std::uint64_t max) noexcept;
// The strict form of what an operator picks or types: one optional "+", then decimal digits and
// nothing else (no blanks), leading zeros allowed; the value must not exceed `max`.
using engine::parse_unsigned_digits;
std::optional<std::int32_t> parse_i32_text(std::string_view text) noexcept;
// Decimal floating point with optional sign, fraction and exponent, or inf, infinity, nan in
// any letter case; blanks around it ignored; rounded to the nearest value of the type.
std::optional<double> parse_f64_text(std::string_view text) noexcept;
std::optional<float> parse_f32_text(std::string_view text) noexcept;
// A checksum: Unicode white space trimmed, optional "+", hexadecimal digits fitting 32 bits;
// anything else is 0.
std::uint32_t parse_checksum_text(std::string_view text) noexcept;

// "hh:mm:ss" (at least two digits each) and ".fffffff" in 100 ns units when that part is at
// least 100 ns.
std::string format_duration_text(core::Duration d);
void append_duration_text(std::string& out, core::Duration d);
// Shortest text that reads back to the same value, positional (no exponent): "1000", "0.5",
// "-0", "0.0000001"; "NaN", "inf", "-inf".
void append_float_text(std::string& out, double value);
void append_float_text(std::string& out, float value);
// Eight upper-case hexadecimal digits.
void append_checksum_text(std::string& out, std::uint32_t checksum);

// ---- enumerations ----------------------------------------------------------------------------

// The stored names of an enumeration in value order (the order error texts list them in).
template <class E>
struct EnumNames;

template <>
struct EnumNames<Trigger> {
    static constexpr std::array<std::string_view, 6> names{"AfterPreviousWithDelay", "ImmediateWithDelay",
                                                           "WithPreviousWithDelay", "AtMarker",
                                                           "EndAtMarker", "SyncToClick"};
};
template <>
struct EnumNames<FadeCurve> {
    static constexpr std::array<std::string_view, 4> names{"EqualPower", "Linear", "Exponential", "SCurve"};
};
template <>
struct EnumNames<GoAction> {
    static constexpr std::array<std::string_view, 9> names{
        "SelectCue",         "PlayCue",       "StopCue",      "StopLoop", "StopAllCues",
        "StopAllCuesBefore", "TimecodeStart", "TimecodeStop", "Wait"};
};
template <>
struct EnumNames<ClickSound> {
    static constexpr std::array<std::string_view, 4> names{"Beep", "Wood", "Tick", "FullRange"};
};
template <>
struct EnumNames<BandType> {
    static constexpr std::array<std::string_view, 7> names{"Peak",    "LowShelf", "HighShelf", "LowCut",
                                                           "HighCut", "Notch",    "Tilt"};
};
template <>
struct EnumNames<CutKind> {
    static constexpr std::array<std::string_view, 2> names{"Butterworth", "LinkwitzRiley"};
};
template <>
struct EnumNames<OutputLayout> {
    static constexpr std::array<std::string_view, 2> names{"Stereo", "Mono"};
};

// The element names of the four track kinds, in kind order.
inline constexpr std::array<std::string_view, 4> track_kind_names{"audio", "control", "go", "click"};

template <class E>
constexpr std::string_view enum_name(E value) noexcept {
    const auto i = static_cast<std::size_t>(value);
    return i < EnumNames<E>::names.size() ? EnumNames<E>::names[i] : EnumNames<E>::names[0];
}

// The index of `text` among `names`, or the unknown-variant error.
ReadResult<std::size_t> variant_index(std::string_view text, std::span<const std::string_view> names);

template <class E>
ReadResult<E> enum_from_text(std::string_view text) {
    auto index = variant_index(text, EnumNames<E>::names);
    if (!index) return core::unexpected(std::move(index.error()));
    return static_cast<E>(*index);
}

// ---- readers of attribute values -----------------------------------------------------------------

ReadResult<std::string> read_text(const XmlValue& value);
// Whether the reader `Read` is read_text (the record walk then fills a string in place).
template <auto Read>
inline constexpr bool reads_text = false;
template <>
inline constexpr bool reads_text<&read_text> = true;
ReadResult<bool> read_bool(const XmlValue& value);
ReadResult<std::uint8_t> read_u8(const XmlValue& value);
ReadResult<std::uint32_t> read_u32(const XmlValue& value);
ReadResult<std::uint64_t> read_u64(const XmlValue& value);
ReadResult<std::uint64_t> read_usize(const XmlValue& value);  // as u64; its message says "usize"
ReadResult<std::int32_t> read_i32(const XmlValue& value);
ReadResult<float> read_f32(const XmlValue& value);
ReadResult<double> read_f64(const XmlValue& value);
// An empty value is an error.
ReadResult<core::Duration> read_duration(const XmlValue& value);
// An empty value is zero.
ReadResult<core::Duration> read_duration_or_zero(const XmlValue& value);
ReadResult<std::uint32_t> read_checksum(const XmlValue& value);

template <class E>
ReadResult<E> read_enum(const XmlValue& value) {
    if (!value.has_reference) return enum_from_text<E>(value.raw);
    auto text = xml_value_to_string(value);
    if (!text) return core::unexpected(std::move(text.error()));
    return enum_from_text<E>(*text);
}

// ---- the plain forms, read without an error to build --------------------------------------------

// What a plain form gives: a value, or none. Not an optional, which the compiler keeps in
// memory across calls, written in parts and read back whole (which the processor cannot forward
// from its store buffer, so that every value waited for it): a value and a flag stay in registers.
template <class T>
struct Plain {
    T value{};
    bool ok = false;
    constexpr explicit operator bool() const noexcept { return ok; }
    constexpr const T& operator*() const noexcept { return value; }
    constexpr const T* operator->() const noexcept { return &value; }
};

template <class T>
constexpr Plain<T> plain_of(const std::optional<T>& value) noexcept {
    return value ? Plain<T>{*value, true} : Plain<T>{};
}

// Each gives what the reader named after it gives for the form the writer writes (for most, no
// reference in the value and the value in its plain form), and nothing for any other text, which
// that reader then reads or refuses with its message. A value read this way costs no error object
// on the way back.
Plain<bool> plain_bool(const XmlValue& value) noexcept;
Plain<std::uint8_t> plain_u8(const XmlValue& value) noexcept;
Plain<std::uint32_t> plain_u32(const XmlValue& value) noexcept;
Plain<std::uint64_t> plain_u64(const XmlValue& value) noexcept;
Plain<std::int32_t> plain_i32(const XmlValue& value) noexcept;
Plain<float> plain_f32(const XmlValue& value) noexcept;
Plain<double> plain_f64(const XmlValue& value) noexcept;
Plain<core::Duration> plain_duration(const XmlValue& value) noexcept;
Plain<core::Duration> plain_duration_or_zero(const XmlValue& value) noexcept;
Plain<std::uint32_t> plain_checksum(const XmlValue& value) noexcept;

// An enumeration's stored names in name slots.
template <class E>
inline constexpr auto enum_name_slots = place_names(EnumNames<E>::names);

// The value named by `value` when it holds no reference and is one of the names.
template <class E>
Plain<E> plain_enum(const XmlValue& value) noexcept {
    if (value.has_reference || value.raw.empty()) return {};
    const auto i = enum_name_slots<E>.at(false, value.raw);
    if (i == no_name || !same_name(EnumNames<E>::names[i], value.raw)) return {};
    return {static_cast<E>(i), true};
}

// The plain form of the reader `Read`, or nullptr for a reader without one.
template <auto Read>
inline constexpr std::nullptr_t plain_form = nullptr;
template <>
inline constexpr auto plain_form<&read_bool> = &plain_bool;
template <>
inline constexpr auto plain_form<&read_u8> = &plain_u8;
template <>
inline constexpr auto plain_form<&read_u32> = &plain_u32;
template <>
inline constexpr auto plain_form<&read_u64> = &plain_u64;
template <>
inline constexpr auto plain_form<&read_usize> = &plain_u64;
template <>
inline constexpr auto plain_form<&read_i32> = &plain_i32;
template <>
inline constexpr auto plain_form<&read_f32> = &plain_f32;
template <>
inline constexpr auto plain_form<&read_f64> = &plain_f64;
template <>
inline constexpr auto plain_form<&read_duration> = &plain_duration;
template <>
inline constexpr auto plain_form<&read_duration_or_zero> = &plain_duration_or_zero;
template <>
inline constexpr auto plain_form<&read_checksum> = &plain_checksum;

// plain_form for any reader, the enumeration readers (templates of their own) among them.
template <auto Read, class Value>
consteval auto plain_reader() {
    if constexpr (std::is_enum_v<Value>) {
        if constexpr (Read == &read_enum<Value>) return &plain_enum<Value>;
        else return plain_form<Read>;
    } else {
        return plain_form<Read>;
    }
}

}  // namespace tolvane::engine::project
