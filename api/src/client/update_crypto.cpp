/*
 * Checks Ed25519 signatures through OpenSSL and supplies the SHA-256, hex and base64 steps around
 * them. A key arrives as base64 text in parse_public_key; verify_signature_b64 then decodes a
 * signature and hands its raw bytes to that key. Malformed text ends as nullopt or false.
 */
#include "api/update_crypto.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include "ascii_trim.hpp"
#include "core/base64.hpp"

namespace api {

// Sole owner of the OpenSSL key. EVP_PKEY_free accepts null, so a Key whose pkey was not set yet
// can be destroyed.
struct VerifyingKey::Key {
    EVP_PKEY* pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

VerifyingKey::VerifyingKey(std::unique_ptr<Key> key) : key_(std::move(key)) {}
// Defaulted here because unique_ptr can destroy a Key only where that type is complete.
VerifyingKey::~VerifyingKey() = default;
VerifyingKey::VerifyingKey(VerifyingKey&&) noexcept = default;
VerifyingKey& VerifyingKey::operator=(VerifyingKey&&) noexcept = default;

bool VerifyingKey::verify(std::span<const std::uint8_t> message, std::span<const std::uint8_t> signature) const {
    if (signature.size() != 64) return false;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr) return false;
    // Ed25519 does its own hashing, so the digest type stays null. OpenSSL may return negative
    // values on errors, hence the comparison with 1.
    bool good = EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key_->pkey) == 1 &&
                EVP_DigestVerify(context, signature.data(), signature.size(), message.data(), message.size()) == 1;
    EVP_MD_CTX_free(context);
    return good;
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    const auto decoded = core::base64_decode_strict(text);
    if (!decoded) return std::nullopt;
    return std::vector<std::uint8_t>(decoded->begin(), decoded->end());
}

std::optional<VerifyingKey> parse_public_key(std::string_view text) {
    auto bytes = decode_base64(detail::trim_ascii_space(text));
    if (!bytes || bytes->size() != 32) return std::nullopt;
    EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes->data(), bytes->size());
    if (pkey == nullptr) return std::nullopt;
    auto key = std::make_unique<VerifyingKey::Key>();
    key->pkey = pkey;
    return VerifyingKey(std::move(key));
}

Sha256 sha256_digest(std::span<const std::uint8_t> bytes) {
    Sha256 digest{};
    SHA256(bytes.data(), bytes.size(), digest.data());
    return digest;
}

std::string hex_lower(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        // High nibble first: 0xAF becomes "af".
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

bool verify_signature_b64(std::span<const std::uint8_t> message, std::string_view signature, const VerifyingKey& key) {
    auto bytes = decode_base64(signature);
    return bytes && bytes->size() == 64 && key.verify(message, *bytes);
}

}  // namespace api
