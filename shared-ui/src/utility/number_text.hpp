#pragma once
// Numbers in style texts and attribute values: the shortest decimal text that reads back as the
// same number, in plain positional form (no exponent, so CSS and attribute parsers all accept it)
// and without a fraction part when the value is whole: 12.5, 100, -3.25, 0.1. A float is
// written as the shortest text that reads back as that float, not as the double it widens to
// (0.1f gives "0.1", not "0.10000000149011612").
#include <optional>
#include <string>
#include <string_view>

namespace shared_ui::utility {

std::string shortest(double value);
std::string shortest(float value);

// A decimal number text as form controls send it ("0.75", "-1e-3"), read the same whatever the
// process locale; none unless the whole text is one number.
std::optional<double> read_decimal(std::string_view text);

// "-12 dB": a fader's gain in whole dB, -60 for silence and below, no sign above unity ("6 dB"),
// and "-0 dB" just under unity. The desk's output faders and the web remote's volume sliders
// both say their level so.
std::string fader_db_text(double gain);

}  // namespace shared_ui::utility
