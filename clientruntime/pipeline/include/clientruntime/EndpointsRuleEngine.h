#pragma once

#include "platform/foundation/Value.h"

#include <concepts>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runtimekit {
class EndpointsRequestContext;
class EndpointsRuleEngine;
class ResolvedEndpoint;
} // namespace runtimekit

// The pipeline's side of the common runtime's endpoint rules engine: each class owns one object of its runtimekit
// namesake and forwards to it; the facade's errors pass through unchanged.
namespace clientruntime {

// The parameter values of one resolution; an absent value is not added, so rules see it as unset.
class EndpointsRequestContext {
public:
    EndpointsRequestContext();
    ~EndpointsRequestContext();
    EndpointsRequestContext(const EndpointsRequestContext &) = delete;
    EndpointsRequestContext &operator=(const EndpointsRequestContext &) = delete;

    void add(std::string_view name, const std::optional<std::string> &value);
    void add(std::string_view name, const char *value) { add(name, std::optional<std::string>(value)); }
    void add(std::string_view name, std::optional<bool> value);
    void add(std::string_view name, const std::optional<std::vector<std::string>> &value);

    [[nodiscard]] const runtimekit::EndpointsRequestContext &crtContext() const { return *crtContext_; }

private:
    std::unique_ptr<runtimekit::EndpointsRequestContext> crtContext_;
};

// An endpoint-parameter type: context() gives a new request context of its parameters, or throws.
template <typename Params>
concept EndpointsRequestContextProviding = requires(const Params &params) {
    { params.context() } -> std::convertible_to<std::unique_ptr<EndpointsRequestContext>>;
};

// The answer of one evaluation: an endpoint, or the message of the error rule that matched.
class CRTResolvedEndpoint {
public:
    enum class Type { error, endpoint };

    explicit CRTResolvedEndpoint(runtimekit::ResolvedEndpoint resolved);
    ~CRTResolvedEndpoint();
    CRTResolvedEndpoint(const CRTResolvedEndpoint &) = delete;
    CRTResolvedEndpoint &operator=(const CRTResolvedEndpoint &) = delete;

    [[nodiscard]] Type getType() const;
    // Each none for the other case.
    [[nodiscard]] std::optional<std::string> getURL() const;
    [[nodiscard]] std::optional<std::string> getError() const;
    [[nodiscard]] std::optional<std::map<std::string, std::vector<std::string>>> getHeaders() const;
    [[nodiscard]] std::optional<std::map<std::string, platform::foundation::Value>> getProperties() const;

    [[nodiscard]] const runtimekit::ResolvedEndpoint &crtResolvedEndpoint() const { return *crtResolvedEndpoint_; }

private:
    std::unique_ptr<runtimekit::ResolvedEndpoint> crtResolvedEndpoint_;
};

// A compiled rule set with the partitions it resolves against; immutable, any thread.
class EndpointsRuleEngine {
public:
    // Brings the common runtime up first; a text the facade rejects throws its CommonRunTimeError.
    EndpointsRuleEngine(std::string_view partitions, std::string_view ruleSet);
    ~EndpointsRuleEngine();
    EndpointsRuleEngine(const EndpointsRuleEngine &) = delete;
    EndpointsRuleEngine &operator=(const EndpointsRuleEngine &) = delete;

    // Never null; the facade's errors pass through.
    [[nodiscard]] std::unique_ptr<CRTResolvedEndpoint> resolve(const EndpointsRequestContext &context) const;

private:
    std::unique_ptr<runtimekit::EndpointsRuleEngine> crtEngine_;
};

// What a partition knows of a service's credential scope.
struct CredentialScope {
    std::optional<std::string> region;
    std::optional<std::string> serviceId;
};

// A partitions document without partitions, on four lines.
inline constexpr std::string_view partitionJSON = "{\n  \"version\": \"1.1\",\n  \"partitions\": []\n}";

} // namespace clientruntime
