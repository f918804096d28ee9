#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct tazu_tls_ctx_options;

namespace runtimekit {

// The C TLS version codes.
enum class TLSVersion : std::uint32_t {
    SSLv3 = 0,
    TLSv1 = 1,
    TLSv1_1 = 2,
    TLSv1_2 = 3,
    TLSv1_3 = 4,
    systemDefault = 128,
};

[[nodiscard]] constexpr std::uint32_t rawValue(TLSVersion version) {
    return static_cast<std::uint32_t>(version);
}
// Absent for any value that is not a C version code (5 among them).
[[nodiscard]] std::optional<TLSVersion> tlsVersionFromRawValue(std::uint32_t raw);

// What a TLS context is built from: identity, trust store, ALPN list, verification and minimum version. Owns its C
// structure (zeroed memory of the process allocator), cleaned up and freed with it.
class TLSContextOptions {
    struct Passkey {};

public:
    using RawType = tazu_tls_ctx_options;

    // A client's: the system's minimum version, peer verification on.
    [[nodiscard]] static std::shared_ptr<TLSContextOptions> makeDefault();
    // A client with an identity: a PKCS#12 file and its password, PEM certificate and key files, or PEM bytes.
    // Throws CommonRunTimeError when a file cannot be read or the bytes are not PEM (a wrong password fails when the
    // context is made); nothing of the C structure is left behind.
    [[nodiscard]] static std::shared_ptr<TLSContextOptions>
    makeMTLSFromPKCS12Path(const std::string &pkcs12Path, const std::string &password);
    [[nodiscard]] static std::shared_ptr<TLSContextOptions>
    makeMTLSFromCertificatePath(const std::string &certificatePath, const std::string &privateKeyPath);
    [[nodiscard]] static std::shared_ptr<TLSContextOptions> makeMTLSFromCertificateData(
        std::span<const std::uint8_t> certificateData, std::span<const std::uint8_t> privateKeyData);

    // Whether the platform's TLS offers ALPN.
    [[nodiscard]] static bool isAlpnSupported();

    explicit TLSContextOptions(Passkey);
    ~TLSContextOptions();
    TLSContextOptions(const TLSContextOptions &) = delete;
    TLSContextOptions &operator=(const TLSContextOptions &) = delete;

    // Only these anchors (a CA folder, a CA file, either may be absent) are trusted from now on. Once only: a second
    // call throws CommonRunTimeError (TAZU_ERROR_INVALID_STATE).
    void overrideDefaultTrustStore(const std::optional<std::string> &caPath, const std::optional<std::string> &caFile);
    // The protocols offered, in order of preference.
    void setAlpnList(const std::vector<std::string> &alpnList);
    void setVerifyPeer(bool verifyPeer);
    void setMinimumTLSVersion(TLSVersion version);

    [[nodiscard]] tazu_tls_ctx_options *rawValue() const { return rawValue_; }

    template <typename Body> auto withCStruct(Body &&body) const {
        return body(static_cast<const tazu_tls_ctx_options &>(*rawValue_));
    }

private:
    template <typename Init> static std::shared_ptr<TLSContextOptions> make(Init init);

    tazu_tls_ctx_options *rawValue_;
};

// A list of names as the C runtime takes it: joined by ";".
[[nodiscard]] std::string alpnListText(const std::vector<std::string> &alpnList);

} // namespace runtimekit
