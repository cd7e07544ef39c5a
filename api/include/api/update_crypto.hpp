#pragma once
// The checks an update passes before it is kept: SHA-256 (FIPS 180-4) and Ed25519 (RFC 8032)
// signatures in standard base64, over OpenSSL. No OpenSSL header leaks out of here.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace api {

using Sha256 = std::array<std::uint8_t, 32>;

// A release key, checked when parsed.
class VerifyingKey {
public:
    ~VerifyingKey();
    VerifyingKey(VerifyingKey&&) noexcept;
    VerifyingKey& operator=(VerifyingKey&&) noexcept;
    bool verify(std::span<const std::uint8_t> message, std::span<const std::uint8_t> signature) const;

private:
    friend std::optional<VerifyingKey> parse_public_key(std::string_view text);
    struct Key;
    explicit VerifyingKey(std::unique_ptr<Key> key);
    std::unique_ptr<Key> key_;
};

// Standard base64 with "=" padding; none for anything else.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

// Trims white space, decodes base64, requires 32 bytes forming a valid point.
std::optional<VerifyingKey> parse_public_key(std::string_view text);
Sha256 sha256_digest(std::span<const std::uint8_t> bytes);
std::string hex_lower(std::span<const std::uint8_t> bytes);
// True only for base64 of exactly 64 bytes that are a valid signature of `message`.
bool verify_signature_b64(std::span<const std::uint8_t> message, std::string_view signature, const VerifyingKey& key);

inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace api
