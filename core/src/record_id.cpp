/*
 * Makes random version 4 UUIDs and checks the form of UUID text. There are two sources of bits: a
 * generator per thread that is seeded once, and the system's random source asked on every call.
 * Both pass through uuid_text, which fixes the version and variant bits before formatting.
 */
#include "core/record_id.hpp"

#include <array>
#include <cstdint>
#include <cerrno>
#include <random>
#include <system_error>

#ifdef __EMSCRIPTEN__
#include <unistd.h>
#else
#include <sys/random.h>
#endif

namespace core {

namespace {
std::mt19937_64& id_generator() {
    // One generator per thread, seeded from the system's entropy source: ids are made from
    // several threads at once (loaders, importers, the UI) and must not collide.
    thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    return generator;
}

bool is_hex(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
}  // namespace

// After seeding, this needs no system call, but the generator is not a cryptographic one; use
// random_uuid where an id must be unpredictable.
std::string new_record_id() {
    auto& generator = id_generator();
    std::array<std::uint8_t, 16> bytes{};
    const std::uint64_t high = generator();
    const std::uint64_t low = generator();
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<std::uint8_t>(high >> (56 - 8 * i));
        bytes[8 + i] = static_cast<std::uint8_t>(low >> (56 - 8 * i));
    }
    return uuid_text(bytes);
}

std::string random_uuid() {
    std::array<std::uint8_t, 16> bytes{};
#ifdef __EMSCRIPTEN__
    if (::getentropy(bytes.data(), bytes.size()) != 0) {
        throw std::system_error(errno, std::generic_category(), "no random source");
    }
#else
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
    // continues from what is filled.
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw std::system_error(errno, std::generic_category(), "no random source");
        filled += static_cast<std::size_t>(got);
    }
#endif
    return uuid_text(bytes);
}

// Takes a copy, so the caller's bytes stay as they were. Six bits are overwritten and 122 kept:
// 0xff becomes 0x4f in byte 6 and 0xbf in byte 8.
std::string uuid_text(std::array<std::uint8_t, 16> bytes) {
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    return hyphenated_hex(bytes);
}

std::string hyphenated_hex(const std::array<std::uint8_t, 16>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 land at text positions 8, 13, 18 and 23, the ones
        // is_uuid_text expects.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0f]);
    }
    return text;
}

// Checks the shape only: either letter case passes, and the version and variant are not looked at.
bool is_uuid_text(std::string_view text) noexcept {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash_position = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash_position ? text[i] != '-' : !is_hex(text[i])) return false;
    }
    return true;
}

}  // namespace core
