#pragma once
// Equaliser records (`Equalizer`, `Band`, `BandType`, `CutKind`) carried by outputs and audio
// tracks, and the filter design that turns them into a fixed cascade of biquad sections for the
// real-time mixer (`EqSection`, `EqChain`, `build_eq_chain`, `band_biquads`,
// `butterworth_sections`). The design never allocates and is safe inside an audio callback.
#include <array>
#include <cstdint>
#include <vector>

namespace tolvane::engine {

enum class BandType : std::uint8_t { Peak = 0, LowShelf = 1, HighShelf = 2, LowCut = 3, HighCut = 4, Notch = 5, Tilt = 6 };

// Filter family of LowCut and HighCut bands.
enum class CutKind : std::uint8_t { Butterworth = 0, LinkwitzRiley = 1 };

// One band; the defaults are also the values of attributes absent from a project file. The
// model keeps values as given: the design clamps them.
struct Band {
    BandType type = BandType::Peak;
    float freq = 1000.0f;  // Hz
    float gain = 0.0f;     // dB
    float q = 1.0f;
    bool enabled = true;
    CutKind cut = CutKind::Butterworth;
    std::uint8_t slope = 12;  // dB per octave

    friend bool operator==(const Band&, const Band&) = default;
};

// The bands apply in list order; the list has no length limit (only the first 8 enabled bands
// are designed).
struct Equalizer {
    bool enabled = true;
    std::vector<Band> band{};

    friend bool operator==(const Equalizer&, const Equalizer&) = default;
};

// One biquad section normalised by a0: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
struct EqSection {
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    friend bool operator==(const EqSection&, const EqSection&) = default;
};

// A designed equaliser: `count` leading sections in use, the rest stay identity sections.
struct EqChain {
    static constexpr std::size_t max_sections = 16;
    std::array<EqSection, max_sections> sections{};
    std::uint32_t count = 0;

    // Appends when a slot is free; a full chain stays unchanged.
    constexpr void push(const EqSection& s) noexcept {
        if (count < max_sections) sections[count++] = s;
    }
};

// At most this many enabled bands of an equaliser are designed.
inline constexpr std::size_t max_designed_bands = 8;

// Whether the equaliser changes the sound at all: it is on and at least one of its bands is.
// The EQ buttons look toggled by it and a bounce skips the filter without it.
bool eq_in_use(const Equalizer& eq) noexcept;

// The chain of an equaliser at sample rate fs: empty when the equaliser is off.
EqChain build_eq_chain(const Equalizer& eq, float fs) noexcept;
// Appends the sections of one band (none when freq, gain or q is not a number).
void band_biquads(const Band& band, float fs, EqChain& chain) noexcept;
// Appends an order-N (1..4) Butterworth low- or high-pass at f.
void butterworth_sections(float f, float fs, std::uint32_t order, bool high_pass, EqChain& chain) noexcept;

}  // namespace tolvane::engine
