#pragma once

#include "clientruntime/AttributeKey.h"
#include "clientruntime/Context.h"
#include "clientruntime/ContextBuilder.h"
#include "clientruntime/HTTPMethodType.h"

#include <memory>
#include <optional>
#include <string>

namespace clientruntime {

class HTTPResponse;

// The typed keys of the HTTP layer that other modules name; the other facts below keep their keys to themselves.
struct WrenfoldHTTPAPIKeys {
    static inline const AttributeKey<std::string> operation{"Operation"};
    static inline const AttributeKey<std::string> region{"Region"};
    static inline const AttributeKey<std::string> serviceName{"ServiceName"};
    static inline const AttributeKey<bool> hasUnsignedPayloadTrait{"HasUnsignedPayloadTrait"};
    static inline const AttributeKey<bool> forceUnsignedBody{"ForceUnsignedBody"};
};

// The HTTP facts of an operation, read and written through its Context (under the context's lock). Each is one
// entry under its key text; an entry of another type reads as not stored, and writing no value removes it.

// "httpResponseKey": the response received.
[[nodiscard]] std::shared_ptr<HTTPResponse> httpResponse(const Context &context);
void setHttpResponse(Context &context, std::shared_ptr<HTTPResponse> value);
// "ExpirationKey", seconds; 0.0 when not stored.
[[nodiscard]] double expiration(const Context &context);
void setExpiration(Context &context, double value);
// "HostKey".
[[nodiscard]] std::optional<std::string> host(const Context &context);
void setHost(Context &context, std::optional<std::string> value);
// "HostPrefixKey".
[[nodiscard]] std::optional<std::string> hostPrefix(const Context &context);
void setHostPrefix(Context &context, std::optional<std::string> value);
// "MethodKey"; get when not stored.
[[nodiscard]] HTTPMethodType method(const Context &context);
void setMethod(Context &context, HTTPMethodType value);
// "Operation".
[[nodiscard]] std::optional<std::string> getOperation(const Context &context);
// "PartitionIDKey".
[[nodiscard]] std::optional<std::string> partitionID(const Context &context);
void setPartitionID(Context &context, std::optional<std::string> value);
// "PathKey": every operation stores it; reading it from a context without it stops the program.
[[nodiscard]] std::string path(const Context &context);
void setPath(Context &context, std::string value);
// "Region".
[[nodiscard]] std::optional<std::string> getRegion(const Context &context);
// "ServiceName": every operation stores it; reading it from a context without it stops the program.
[[nodiscard]] std::string getServiceName(const Context &context);
// "SigningNameKey".
[[nodiscard]] std::optional<std::string> signingName(const Context &context);
void setSigningName(Context &context, std::optional<std::string> value);
// "SigningRegionKey".
[[nodiscard]] std::optional<std::string> signingRegion(const Context &context);
void setSigningRegion(Context &context, std::optional<std::string> value);
// "HasUnsignedPayloadTrait"; false when not stored.
[[nodiscard]] bool hasUnsignedPayloadTrait(const Context &context);
// "isBidirectionalStreamingEnabledKey"; false when not stored. A request goes over HTTP/2 when it holds
// (shouldForceH2 reads the same entry).
[[nodiscard]] bool isBidirectionalStreamingEnabled(const Context &context);
void setIsBidirectionalStreamingEnabled(Context &context, bool value);
[[nodiscard]] bool shouldForceH2(const Context &context);

// The steps with which an operation builds its context: each stores its value under the fact's key and returns
// the builder. An absent partition, region or signing region removes the entry.
ContextBuilder &withExpiration(ContextBuilder &builder, double value);
ContextBuilder &withHost(ContextBuilder &builder, std::string value);
ContextBuilder &withHostPrefix(ContextBuilder &builder, std::string value);
ContextBuilder &withMethod(ContextBuilder &builder, HTTPMethodType value);
ContextBuilder &withOperation(ContextBuilder &builder, std::string value);
ContextBuilder &withPartitionID(ContextBuilder &builder, std::optional<std::string> value);
ContextBuilder &withPath(ContextBuilder &builder, std::string value);
ContextBuilder &withRegion(ContextBuilder &builder, std::optional<std::string> value);
ContextBuilder &withServiceName(ContextBuilder &builder, std::string value);
ContextBuilder &withSigningName(ContextBuilder &builder, std::string value);
ContextBuilder &withSigningRegion(ContextBuilder &builder, std::optional<std::string> value);
ContextBuilder &withUnsignedPayloadTrait(ContextBuilder &builder, bool value);
ContextBuilder &withBidirectionalStreamingEnabled(ContextBuilder &builder, bool value);

} // namespace clientruntime
