#pragma once

#include <optional>
#include <string>

namespace clientruntime {

// The client-side TLS material of an HTTP client configuration. Each engine's options type gives the five fields
// its own meaning (URLSessionTLSOptions for the URL-session engine).
class TLSConfiguration {
public:
    virtual ~TLSConfiguration() = default;

    [[nodiscard]] virtual const std::optional<std::string> &certificate() const = 0;
    virtual void setCertificate(std::optional<std::string> value) = 0;
    [[nodiscard]] virtual const std::optional<std::string> &certificateDir() const = 0;
    virtual void setCertificateDir(std::optional<std::string> value) = 0;
    [[nodiscard]] virtual const std::optional<std::string> &privateKey() const = 0;
    virtual void setPrivateKey(std::optional<std::string> value) = 0;
    [[nodiscard]] virtual const std::optional<std::string> &pkcs12Path() const = 0;
    virtual void setPkcs12Path(std::optional<std::string> value) = 0;
    [[nodiscard]] virtual const std::optional<std::string> &pkcs12Password() const = 0;
    virtual void setPkcs12Password(std::optional<std::string> value) = 0;
};

} // namespace clientruntime
