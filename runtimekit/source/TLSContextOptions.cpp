/*
 * Wraps the C structure of TLS options in a shared object that is filled once and then adjusted by
 * setters. The factories pass a lambda to make, which allocates the object with a zeroed
 * structure, lets the lambda initialise it and throws the thread's last error if that fails. The
 * setters write into the same structure afterwards, so they belong before a TLSContext is built,
 * since that constructor works from a copy.
 */
#include "runtimekit/TLSContextOptions.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/CBridge.h"
#include "runtimekit/CommonRunTimeError.h"

#include <tazu/io/tls_channel_handler.h>

namespace runtimekit {

// Accepts 0 to 4 and 128 and refuses the rest, so a number such as 5 becomes nullopt instead of an
// enumerator that does not exist. A value added to TLSVersion needs a case here.
std::optional<TLSVersion> tlsVersionFromRawValue(std::uint32_t raw) {
    switch (raw) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 128:
            return static_cast<TLSVersion>(raw);
        default:
            return std::nullopt;
    }
}

// Joins the names with semicolons: {"h2", "http/1.1"} becomes "h2;http/1.1", and an empty list
// gives an empty text.
std::string alpnListText(const std::vector<std::string> &alpnList) {
    std::string text;
    for (const std::string &name : alpnList) {
        if (!text.empty()) {
            text += ';';
        }
        text += name;
    }
    return text;
}

TLSContextOptions::TLSContextOptions(Passkey)
    : rawValue_(static_cast<tazu_tls_ctx_options *>(zeroedAllocation(sizeof(tazu_tls_ctx_options)))) {}

// The contents are cleaned up first, because that step still reads the structure that the second
// call frees.
TLSContextOptions::~TLSContextOptions() {
    tazu_tls_ctx_options_clean_up(rawValue_);
    releaseAllocation(rawValue_);
}

template <typename Init> std::shared_ptr<TLSContextOptions> TLSContextOptions::make(Init init) {
    auto options = std::make_shared<TLSContextOptions>(Passkey{});
    // A failed init leaves through the throw while options is still in scope, so the last error is
    // read before the destructor's C calls run.
    if (init(options->rawValue_) != 0) {
        // The object goes with the error: its C structure is cleaned up and freed.
        CommonRunTimeError::throwLastError();
    }
    return options;
}

std::shared_ptr<TLSContextOptions> TLSContextOptions::makeDefault() {
    return make([](tazu_tls_ctx_options *raw) {
        // This C initialiser reports no status, so the lambda returns the 0 that make takes as
        // success.
        tazu_tls_ctx_options_init_default_client(raw, processAllocator());
        return 0;
    });
}

std::shared_ptr<TLSContextOptions>
TLSContextOptions::makeMTLSFromPKCS12Path(const std::string &pkcs12Path, const std::string &password) {
    return make([&](tazu_tls_ctx_options *raw) {
        tazu_byte_cursor passwordCursor = cursorOver(password);
        return tazu_tls_ctx_options_init_client_mtls_pkcs12_from_path(
            raw, processAllocator(), pkcs12Path.c_str(), &passwordCursor);
    });
}

std::shared_ptr<TLSContextOptions>
TLSContextOptions::makeMTLSFromCertificatePath(const std::string &certificatePath, const std::string &privateKeyPath) {
    return make([&](tazu_tls_ctx_options *raw) {
        return tazu_tls_ctx_options_init_client_mtls_from_path(
            raw, processAllocator(), certificatePath.c_str(), privateKeyPath.c_str());
    });
}

std::shared_ptr<TLSContextOptions> TLSContextOptions::makeMTLSFromCertificateData(
    std::span<const std::uint8_t> certificateData, std::span<const std::uint8_t> privateKeyData) {
    return make([&](tazu_tls_ctx_options *raw) {
        tazu_byte_cursor certificate = cursorOver(certificateData);
        tazu_byte_cursor privateKey = cursorOver(privateKeyData);
        return tazu_tls_ctx_options_init_client_mtls(raw, processAllocator(), &certificate, &privateKey);
    });
}

bool TLSContextOptions::isAlpnSupported() {
    return tazu_tls_is_alpn_available();
}

void TLSContextOptions::overrideDefaultTrustStore(
    const std::optional<std::string> &caPath, const std::optional<std::string> &caFile) {
    // An absent path is passed as a null pointer, which keeps it distinct from a path that is
    // present but empty.
    if (tazu_tls_ctx_options_override_default_trust_store_from_path(
            rawValue_, caPath ? caPath->c_str() : nullptr, caFile ? caFile->c_str() : nullptr) != 0) {
        CommonRunTimeError::throwLastError();
    }
}

void TLSContextOptions::setAlpnList(const std::vector<std::string> &alpnList) {
    (void)tazu_tls_ctx_options_set_alpn_list(rawValue_, alpnListText(alpnList).c_str());
}

void TLSContextOptions::setVerifyPeer(bool verifyPeer) {
    tazu_tls_ctx_options_set_verify_peer(rawValue_, verifyPeer);
}

void TLSContextOptions::setMinimumTLSVersion(TLSVersion version) {
    tazu_tls_ctx_options_set_minimum_tls_version(rawValue_, static_cast<tazu_tls_versions>(version));
}

} // namespace runtimekit
