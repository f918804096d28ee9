#pragma once

#include "clientruntime/LogAgent.h"
#include "clientruntime/TLSConfiguration.h"

#include "runtimekit/TLSContext.h"

#include <memory>
#include <optional>
#include <string>

namespace clientruntime {

// The common-runtime engine's TLS options: |pkcs12Path| with |pkcs12Password| is the client identity shown to
// servers that ask for one; |certificateDir| with |certificate| (a directory and a file of certificate authorities)
// replaces the system's trust store. privateKey is carried and not read: a key without its certificate chain names
// no identity here. A value.
class CRTClientTLSOptions final : public TLSConfiguration {
public:
    explicit CRTClientTLSOptions(
        std::optional<std::string> certificateDir = std::nullopt,
        std::optional<std::string> certificate = std::nullopt,
        std::optional<std::string> pkcs12Path = std::nullopt,
        std::optional<std::string> pkcs12Password = std::nullopt,
        std::optional<std::string> privateKey = std::nullopt)
        : certificate_(std::move(certificate)), certificateDir_(std::move(certificateDir)),
          privateKey_(std::move(privateKey)), pkcs12Path_(std::move(pkcs12Path)),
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

    // Both certificateDir and certificate are named.
    [[nodiscard]] bool useSelfSignedCertificate() const {
        return certificate_.has_value() && certificateDir_.has_value();
    }
    // The PKCS#12 pair, or privateKey, certificateDir and certificate together, are named.
    [[nodiscard]] bool useProvidedKeystore() const {
        return (pkcs12Path_.has_value() && pkcs12Password_.has_value()) ||
               (privateKey_.has_value() && certificateDir_.has_value() && certificate_.has_value());
    }

    // A new client context from the runtime's defaults with the identity and trust store named. When one cannot be
    // loaded, "TLS Options provided are invliad! Could not create TLSContext. Using default options." is logged
    // at error level (by |logger|, else a StandardLogAgent labelled "HTTPClientConfiguration") and the runtime's
    // CommonRunTimeError is thrown: a caller that named a trust store or identity never gets the system's instead.
    [[nodiscard]] std::shared_ptr<runtimekit::TLSContext> resolveContext(const LogAgent *logger = nullptr) const;

private:
    std::optional<std::string> certificate_;
    std::optional<std::string> certificateDir_;
    std::optional<std::string> privateKey_;
    std::optional<std::string> pkcs12Path_;
    std::optional<std::string> pkcs12Password_;
};

} // namespace clientruntime
