/*
 * Wraps the endpoint rule engine of runtimekit in types of this namespace. Parameters are added to
 * an EndpointsRequestContext, EndpointsRuleEngine resolves them against its partitions and rule
 * set, and CRTResolvedEndpoint presents the outcome as either an endpoint or an error.
 * endpointFrom then turns an endpoint outcome into an Endpoint and throws for an error. Each
 * wrapper owns its runtimekit object through a unique_ptr.
 */
#include "clientruntime/EndpointsRuleEngine.h"

#include "clientruntime/DefaultEndpointResolver.h"
#include "clientruntime/Headers.h"

#include "runtimekit/CommonRuntimeKit.h"
#include "runtimekit/EndpointsRequestContext.h"
#include "runtimekit/EndpointsRuleEngine.h"
#include "runtimekit/ResolvedEndpoint.h"

namespace clientruntime {

EndpointsRequestContext::EndpointsRequestContext()
    : crtContext_(std::make_unique<runtimekit::EndpointsRequestContext>()) {}
// Defined here, where the runtimekit headers make the owned type complete; a unique_ptr cannot
// delete an incomplete type.
EndpointsRequestContext::~EndpointsRequestContext() = default;

void EndpointsRequestContext::add(std::string_view name, const std::optional<std::string> &value) {
    crtContext_->add(name, value);
}
void EndpointsRequestContext::add(std::string_view name, std::optional<bool> value) {
    crtContext_->add(name, value);
}
void EndpointsRequestContext::add(std::string_view name, const std::optional<std::vector<std::string>> &value) {
    crtContext_->add(name, value);
}

CRTResolvedEndpoint::CRTResolvedEndpoint(runtimekit::ResolvedEndpoint resolved)
    : crtResolvedEndpoint_(std::make_unique<runtimekit::ResolvedEndpoint>(std::move(resolved))) {}
CRTResolvedEndpoint::~CRTResolvedEndpoint() = default;

// Anything that is not an endpoint is reported as an error, so the endpoint getters return a value
// exactly when this says endpoint.
CRTResolvedEndpoint::Type CRTResolvedEndpoint::getType() const {
    return crtResolvedEndpoint_->ifEndpoint() != nullptr ? Type::endpoint : Type::error;
}
std::optional<std::string> CRTResolvedEndpoint::getURL() const {
    const auto *endpoint = crtResolvedEndpoint_->ifEndpoint();
    // An error outcome gives nullopt; otherwise the caller gets a copy that does not depend on
    // this object's lifetime.
    return endpoint != nullptr ? std::optional(endpoint->url) : std::nullopt;
}
std::optional<std::string> CRTResolvedEndpoint::getError() const {
    const auto *error = crtResolvedEndpoint_->ifError();
    return error != nullptr ? std::optional(error->message) : std::nullopt;
}
std::optional<std::map<std::string, std::vector<std::string>>> CRTResolvedEndpoint::getHeaders() const {
    const auto *endpoint = crtResolvedEndpoint_->ifEndpoint();
    return endpoint != nullptr ? std::optional(endpoint->headers) : std::nullopt;
}
std::optional<std::map<std::string, platform::foundation::Value>> CRTResolvedEndpoint::getProperties() const {
    const auto *endpoint = crtResolvedEndpoint_->ifEndpoint();
    return endpoint != nullptr ? std::optional(endpoint->properties) : std::nullopt;
}

namespace {

std::unique_ptr<runtimekit::EndpointsRuleEngine> makeEngine(std::string_view partitions, std::string_view ruleSet) {
    // The runtime has to be initialized before an engine is created. Doing both in this helper
    // lets the constructor keep that order inside its initializer list.
    runtimekit::CommonRuntimeKit::initialize();
    return std::make_unique<runtimekit::EndpointsRuleEngine>(partitions, ruleSet);
}

} // namespace

EndpointsRuleEngine::EndpointsRuleEngine(std::string_view partitions, std::string_view ruleSet)
    : crtEngine_(makeEngine(partitions, ruleSet)) {}
EndpointsRuleEngine::~EndpointsRuleEngine() = default;

// The result is a new object owned by the caller, and the context is only read.
std::unique_ptr<CRTResolvedEndpoint> EndpointsRuleEngine::resolve(const EndpointsRequestContext &context) const {
    return std::make_unique<CRTResolvedEndpoint>(crtEngine_->resolve(context.crtContext()));
}

Endpoint endpointFrom(const CRTResolvedEndpoint &resolved) {
    if (resolved.getType() == CRTResolvedEndpoint::Type::error) {
        // The message is handed over as an optional, since getError gives nullopt when the outcome
        // holds no error value.
        throw EndpointError::unresolved(resolved.getError());
    }
    // The three optionals can be dereferenced without a check because their getters use the same
    // ifEndpoint test as getType, which has just ruled out an error. A change to one of these
    // tests must be made in all of them.
    return Endpoint(*resolved.getURL(), Headers(*resolved.getHeaders()), *resolved.getProperties());
}

} // namespace clientruntime
