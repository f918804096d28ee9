#pragma once

#include "clientruntime/Endpoint.h"
#include "clientruntime/EndpointsRuleEngine.h"

#include "platform/foundation/Value.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace clientruntime {

// One auth scheme an endpoint offers in its property "authSchemes".
class EndpointsAuthScheme {
public:
    struct SigV4Parameters {
        std::optional<std::string> signingName;
        std::optional<std::string> signingRegion;
        std::optional<bool> disableDoubleEncoding;
        friend bool operator==(const SigV4Parameters &, const SigV4Parameters &) = default;
    };
    struct SigV4AParameters {
        std::optional<std::string> signingName;
        std::optional<std::vector<std::string>> signingRegionSet;
        std::optional<bool> disableDoubleEncoding;
        friend bool operator==(const SigV4AParameters &, const SigV4AParameters &) = default;
    };
    struct None {
        friend bool operator==(const None &, const None &) = default;
    };

    [[nodiscard]] static EndpointsAuthScheme sigV4(SigV4Parameters parameters) {
        return EndpointsAuthScheme(parameters);
    }
    [[nodiscard]] static EndpointsAuthScheme sigV4A(SigV4AParameters parameters) {
        return EndpointsAuthScheme(parameters);
    }
    [[nodiscard]] static EndpointsAuthScheme none() { return EndpointsAuthScheme(None{}); }

    // One scheme map: its "name" picks the case, exactly; parameters of the wrong kind are left absent. Throws
    // EndpointError::authScheme "Invalid auth scheme" without a text "name", "Unknown auth scheme <name>" for
    // another name.
    [[nodiscard]] static EndpointsAuthScheme from(const std::map<std::string, platform::foundation::Value> &map);

    // "sigv4", "sigv4a" or "none".
    [[nodiscard]] std::string name() const;
    // The signing name of sigv4 and sigv4a; none for none.
    [[nodiscard]] std::optional<std::string> signingName() const;

    [[nodiscard]] const SigV4Parameters *ifSigV4() const { return std::get_if<SigV4Parameters>(&value_); }
    [[nodiscard]] const SigV4AParameters *ifSigV4A() const { return std::get_if<SigV4AParameters>(&value_); }
    [[nodiscard]] bool isNone() const { return std::holds_alternative<None>(value_); }

    friend bool operator==(const EndpointsAuthScheme &, const EndpointsAuthScheme &) = default;

private:
    using Storage = std::variant<SigV4Parameters, SigV4AParameters, None>;
    explicit EndpointsAuthScheme(Storage value) : value_(std::move(value)) {}
    Storage value_;
};

// Chooses one of an endpoint's offered schemes; a failure is thrown.
class EndpointsAuthSchemeResolver {
public:
    virtual ~EndpointsAuthSchemeResolver() = default;

    [[nodiscard]] virtual EndpointsAuthScheme resolve(const std::vector<EndpointsAuthScheme> &authSchemes) const = 0;
};

// The first offered scheme whose name is supported, in the offered order; none throws EndpointError::authScheme.
class DefaultEndpointsAuthSchemeResolver final : public EndpointsAuthSchemeResolver {
public:
    explicit DefaultEndpointsAuthSchemeResolver(std::set<std::string> supportedAuthSchemes)
        : supportedAuthSchemes(std::move(supportedAuthSchemes)) {}

    [[nodiscard]] EndpointsAuthScheme resolve(const std::vector<EndpointsAuthScheme> &authSchemes) const override;

    const std::set<std::string> supportedAuthSchemes;
};

// What a partition knows of one service endpoint; the first four fields are fixed.
struct ServiceEndpointMetadata {
    ServiceEndpointMetadata(
        std::optional<std::string> hostName,
        std::vector<std::string> protocols,
        std::optional<CredentialScope> credentialScope,
        std::vector<std::string> signatureVersions)
        : hostName(std::move(hostName)), protocols(std::move(protocols)), credentialScope(std::move(credentialScope)),
          signatureVersions(std::move(signatureVersions)) {}

    const std::string defaultProtocol = "https";
    const std::string defaultSigner = "v4";
    const std::vector<std::string> protocolPriority = {"http", "https"};
    const std::vector<std::string> signerPriority = {"v4"};
    std::optional<std::string> hostName;
    std::vector<std::string> protocols;
    std::optional<CredentialScope> credentialScope;
    std::vector<std::string> signatureVersions;
};

// An endpoint with its hostname rule and signing name.
struct WrenfoldEndpoint {
    Endpoint endpoint;
    bool isHostnameImmutable = false;
    std::optional<std::string> signingName;
    friend bool operator==(const WrenfoldEndpoint &, const WrenfoldEndpoint &) = default;
};

} // namespace clientruntime
