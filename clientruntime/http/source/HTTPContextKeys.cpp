/*
 * Gives typed access to the HTTP settings that travel in an operation's context. Each setting is
 * stored under one key, either a constant of this file or a shared one from WrenfoldHTTPAPIKeys.
 * The getters treat a missing value in one of three ways: they return nullopt, fall back to a
 * default, or stop with a fatal error where the operation cannot go on without it. The setters
 * write to a finished context, while the functions starting with "with" put values under the same
 * keys into a builder and return it for chaining.
 */
#include "clientruntime/HTTPContextKeys.h"

#include "clientruntime/HTTPResponse.h"

#include "platform/logging/LoggingSystem.h"

namespace clientruntime {

namespace {

// Getter, setter and builder function share one constant for each value, so the key's name and
// type cannot drift apart between them. A new setting should follow the same pattern.
const AttributeKey<std::shared_ptr<HTTPResponse>> kHttpResponse("httpResponseKey");
const AttributeKey<double> kExpiration("ExpirationKey");
const AttributeKey<std::string> kHost("HostKey");
const AttributeKey<std::string> kHostPrefix("HostPrefixKey");
const AttributeKey<HTTPMethodType> kMethod("MethodKey");
const AttributeKey<std::string> kPartitionID("PartitionIDKey");
const AttributeKey<std::string> kPath("PathKey");
const AttributeKey<std::string> kSigningName("SigningNameKey");
const AttributeKey<std::string> kSigningRegion("SigningRegionKey");
const AttributeKey<bool> kBidirectionalStreaming("isBidirectionalStreamingEnabledKey");

} // namespace

std::shared_ptr<HTTPResponse> httpResponse(const Context &context) {
    // A missing response comes back as a null pointer, so callers have to test the result before
    // using it.
    return context.get(kHttpResponse).value_or(nullptr);
}

void setHttpResponse(Context &context, std::shared_ptr<HTTPResponse> value) {
    // A null pointer is turned into nullopt, so the context is not given a value that is present
    // but null.
    context.set(kHttpResponse, value ? std::optional(std::move(value)) : std::nullopt);
}

double expiration(const Context &context) {
    // Zero is returned for a missing expiration and for a stored zero alike; a caller cannot tell
    // the two apart.
    return context.get(kExpiration).value_or(0.0);
}

void setExpiration(Context &context, double value) {
    context.set(kExpiration, value);
}

std::optional<std::string> host(const Context &context) {
    return context.get(kHost);
}

void setHost(Context &context, std::optional<std::string> value) {
    context.set(kHost, std::move(value));
}

std::optional<std::string> hostPrefix(const Context &context) {
    return context.get(kHostPrefix);
}

void setHostPrefix(Context &context, std::optional<std::string> value) {
    context.set(kHostPrefix, std::move(value));
}

HTTPMethodType method(const Context &context) {
    // A context without a method counts as GET, so an operation that uses another method has to
    // store it before this is called.
    return context.get(kMethod).value_or(HTTPMethodType::get);
}

void setMethod(Context &context, HTTPMethodType value) {
    context.set(kMethod, value);
}

std::optional<std::string> getOperation(const Context &context) {
    // Reads the shared key that withOperation() fills, and leaves a missing name to the caller as
    // nullopt.
    return context.get(WrenfoldHTTPAPIKeys::operation);
}

std::optional<std::string> partitionID(const Context &context) {
    return context.get(kPartitionID);
}

void setPartitionID(Context &context, std::optional<std::string> value) {
    context.set(kPartitionID, std::move(value));
}

std::string path(const Context &context) {
    std::optional<std::string> value = context.get(kPath);
    // A path has no sensible default, so it must be stored with setPath() or withPath() before
    // anyone asks for it. An empty string counts as present and passes this test.
    if (!value) {
        platform::logging::fatalError("the operation's context holds no \"PathKey\"");
    }
    // Moves out of the local optional, which saves a copy and leaves the context's own value
    // alone.
    return std::move(*value);
}

void setPath(Context &context, std::string value) {
    context.set(kPath, std::move(value));
}

std::optional<std::string> getRegion(const Context &context) {
    return context.get(WrenfoldHTTPAPIKeys::region);
}

std::string getServiceName(const Context &context) {
    std::optional<std::string> value = context.get(WrenfoldHTTPAPIKeys::serviceName);
    // Required in the same way as the path, and supplied through withServiceName().
    if (!value) {
        platform::logging::fatalError("the operation's context holds no \"ServiceName\"");
    }
    return std::move(*value);
}

std::optional<std::string> signingName(const Context &context) {
    return context.get(kSigningName);
}

void setSigningName(Context &context, std::optional<std::string> value) {
    context.set(kSigningName, std::move(value));
}

std::optional<std::string> signingRegion(const Context &context) {
    return context.get(kSigningRegion);
}

void setSigningRegion(Context &context, std::optional<std::string> value) {
    context.set(kSigningRegion, std::move(value));
}

bool hasUnsignedPayloadTrait(const Context &context) {
    // A missing entry means false, so the trait applies only where it was stored as true.
    return context.get(WrenfoldHTTPAPIKeys::hasUnsignedPayloadTrait).value_or(false);
}

bool isBidirectionalStreamingEnabled(const Context &context) {
    // Off unless it was switched on. The answer also decides shouldForceH2().
    return context.get(kBidirectionalStreaming).value_or(false);
}

void setIsBidirectionalStreamingEnabled(Context &context, bool value) {
    context.set(kBidirectionalStreaming, value);
}

bool shouldForceH2(const Context &context) {
    // There is no separate key for this: HTTP/2 is forced exactly when bidirectional streaming is
    // enabled, so a change to that setting changes the protocol choice too.
    return isBidirectionalStreamingEnabled(context);
}

ContextBuilder &withExpiration(ContextBuilder &builder, double value) {
    return builder.with(kExpiration, value);
}

ContextBuilder &withHost(ContextBuilder &builder, std::string value) {
    return builder.with(kHost, std::move(value));
}

ContextBuilder &withHostPrefix(ContextBuilder &builder, std::string value) {
    return builder.with(kHostPrefix, std::move(value));
}

ContextBuilder &withMethod(ContextBuilder &builder, HTTPMethodType value) {
    return builder.with(kMethod, value);
}

ContextBuilder &withOperation(ContextBuilder &builder, std::string value) {
    return builder.with(WrenfoldHTTPAPIKeys::operation, std::move(value));
}

ContextBuilder &withPartitionID(ContextBuilder &builder, std::optional<std::string> value) {
    // Goes to the attributes directly, because set() takes the optional itself and so accepts
    // nullopt; the builder is then returned by hand to keep the chain going. Region and signing
    // region take the same route.
    builder.attributes.set(kPartitionID, std::move(value));
    return builder;
}

ContextBuilder &withPath(ContextBuilder &builder, std::string value) {
    return builder.with(kPath, std::move(value));
}

ContextBuilder &withRegion(ContextBuilder &builder, std::optional<std::string> value) {
    builder.attributes.set(WrenfoldHTTPAPIKeys::region, std::move(value));
    return builder;
}

ContextBuilder &withServiceName(ContextBuilder &builder, std::string value) {
    return builder.with(WrenfoldHTTPAPIKeys::serviceName, std::move(value));
}

ContextBuilder &withSigningName(ContextBuilder &builder, std::string value) {
    return builder.with(kSigningName, std::move(value));
}

ContextBuilder &withSigningRegion(ContextBuilder &builder, std::optional<std::string> value) {
    builder.attributes.set(kSigningRegion, std::move(value));
    return builder;
}

ContextBuilder &withUnsignedPayloadTrait(ContextBuilder &builder, bool value) {
    // The only function here that writes this trait; a finished context has just the getter for
    // it.
    return builder.with(WrenfoldHTTPAPIKeys::hasUnsignedPayloadTrait, value);
}

ContextBuilder &withBidirectionalStreamingEnabled(ContextBuilder &builder, bool value) {
    return builder.with(kBidirectionalStreaming, value);
}

} // namespace clientruntime
