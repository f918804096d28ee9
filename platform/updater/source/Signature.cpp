/*
 * Checks Ed25519 signatures with OpenSSL, over raw bytes: key and signature must already be
 * decoded from base64. The text overload only reinterprets its views as bytes and hands them to
 * the span overload, which does the check. A false result does not tell a wrong signature from a
 * malformed key or an OpenSSL failure.
 */
#include "platform/updater/Signature.h"

#include <openssl/evp.h>

#include <memory>

namespace platform::updater {

bool verifyEd25519(
    std::span<const std::uint8_t> publicKey,
    std::span<const std::uint8_t> message,
    std::span<const std::uint8_t> signature) {
    if (publicKey.size() != 32 || signature.size() != 64) {
        return false;
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()), &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest argument is null because Ed25519 does its own hashing; OpenSSL refuses one named
    // here.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // Ed25519 is one-shot: the whole message in one call.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

bool verifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signature) {
    auto bytes = [](std::string_view text) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
    };
    return verifyEd25519(bytes(publicKey), bytes(message), bytes(signature));
}

} // namespace platform::updater
