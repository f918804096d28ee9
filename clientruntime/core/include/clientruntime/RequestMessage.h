#pragma once

#include "clientruntime/ByteStream.h"
#include "clientruntime/URI.h"

#include <concepts>
#include <memory>
#include <string>

namespace clientruntime {

// A request builder as the generic orchestrator sees it: default-constructible (an empty builder), steps that
// change the builder and return it, and build(), which gives a new request shared by reference.
template <typename Builder>
concept RequestMessageBuilder = std::default_initializable<Builder> &&
    requires(Builder &builder, const Builder &constBuilder, const std::string &host, const ByteStream &body) {
    typename Builder::RequestType;
    { builder.withHost(host) } -> std::same_as<Builder &>;
    { builder.withBody(body) } -> std::same_as<Builder &>;
    { constBuilder.build() } -> std::same_as<std::shared_ptr<typename Builder::RequestType>>;
};

// A transport request as the generic orchestrator sees it, held by std::shared_ptr: its host, body and
// destination, and a new builder holding a copy of its parts, whose build() gives this request type again.
template <typename Request>
concept RequestMessage = requires(const Request &request) {
    typename Request::RequestBuilderType;
    requires RequestMessageBuilder<typename Request::RequestBuilderType>;
    requires std::same_as<typename Request::RequestBuilderType::RequestType, Request>;
    { request.host() } -> std::convertible_to<std::string>;
    { request.body() } -> std::convertible_to<ByteStream>;
    { request.destination() } -> std::convertible_to<URI>;
    { request.toBuilder() } -> std::same_as<std::shared_ptr<typename Request::RequestBuilderType>>;
};

} // namespace clientruntime
