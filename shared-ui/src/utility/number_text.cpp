#include "utility/number_text.hpp"

#include <array>
#include <charconv>
#include <locale>
#include <sstream>

namespace shared_ui::utility {
namespace {

// chars_format::fixed without a precision is the shortest round-trip text in positional form.
// The largest double needs 309 integer digits and the smallest denormal 1074 fraction digits
// before its significant ones, so the buffer is sized for the worst case.
template <class T>
std::string shortest_fixed(T value) {
    std::array<char, 1100> buffer{};
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (error != std::errc{}) return {};
    return std::string(buffer.data(), end);
}

}  // namespace

std::string shortest(double value) { return shortest_fixed(value); }
std::string shortest(float value) { return shortest_fixed(value); }

// A stream in the classic locale rather than from_chars: the web remote's standard library
// (Emscripten's) has no floating-point from_chars.
std::optional<double> read_decimal(std::string_view text) {
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    double value = 0;
    in >> std::noskipws >> value;
    if (in.fail() || in.peek() != std::istringstream::traits_type::eof()) return std::nullopt;
    return value;
}

}  // namespace shared_ui::utility
