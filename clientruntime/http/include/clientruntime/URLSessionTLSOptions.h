#pragma once

#include "clientruntime/TLSConfiguration.h"

#include <optional>
#include <string>

namespace clientruntime {

// The URL-session engine's TLS options: |certificate| names a DER resource "<certificate>.der" of the main bundle,
// added as an anchor beside the system's; |pkcs12Path| and |pkcs12Password| name a PKCS#12 resource
// "<pkcs12Path>.p12" of the main bundle and its passphrase, the identity shown to servers that ask for one.
// certificateDir and privateKey are carried and not read.
class URLSessionTLSOptions final : public TLSConfiguration {
public:
    explicit URLSessionTLSOptions(
        std::optional<std::string> certificate = std::nullopt,
        std::optional<std::string> pkcs12Path = std::nullopt,
        std::optional<std::string> pkcs12Password = std::nullopt)
        : certificate_(std::move(certificate)), pkcs12Path_(std::move(pkcs12Path)),
          pkcs12Password_(std::move(pkcs12Password)) {}

    [[nodiscard]] const std::optional<std::string> &certificate() const override { return certificate_; }
    void setCertificate(std::optional<std::string> value) override { certificate_ = std::move(value); }
    [[nodiscard]] const std::optional<std::string> &certificateDir() const override { return certificateDir_; }
    void setCertificateDir(std::optional<std::string> value) override { certificateDir_ = std::move(value); }
    [[nodiscard]] const std::optional<std::string> &privateKey() const override { return privateKey_; }
    void setPrivateKey(std::optional<std::string> value) override { privateKey_ = std::move(value); }
    [[nodiscard]] const std::optional<std::string> &pkcs12Path() const override { return pkcs12Path_; }
    void setPkcs12Path(std::optional<std::string> value) override { pkcs12Path_ = std::move(value); }
    [[nodiscard]] const std::optional<std::string> &pkcs12Password() const override { return pkcs12Password_; }
    void setPkcs12Password(std::optional<std::string> value) override { pkcs12Password_ = std::move(value); }

    // A certificate is named.
    [[nodiscard]] bool useSelfSignedCertificate() const { return certificate_.has_value(); }
    // Both the PKCS#12 resource and its passphrase are named.
    [[nodiscard]] bool useProvidedKeystore() const { return pkcs12Path_.has_value() && pkcs12Password_.has_value(); }

private:
    std::optional<std::string> certificate_;
    std::optional<std::string> certificateDir_;
    std::optional<std::string> privateKey_;
    std::optional<std::string> pkcs12Path_;
    std::optional<std::string> pkcs12Password_;
};

} // namespace clientruntime
