#pragma once

#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/HTTPHeader.h"
#include "runtimekit/HTTPRequestBase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <variant>
#include <vector>

namespace runtimekit {

// How an exchange ended: the response status, or the C error that ended it.
using HTTPStreamResult = std::variant<std::uint32_t, CommonRunTimeError>;

// One request and the closures that receive its response. The closures run on the connection's event-loop thread,
// one at a time for a stream, in the order interim responses, response, body pieces, trailer, completion; they must
// not block, and must not hold their own stream strongly. A closure that throws ends the stream: its completion then
// reports the failure (TAZU_ERROR_HTTP_CALLBACK_FAILURE) and no other closure is called.
struct HTTPRequestOptions {
    using OnInterimResponse = std::function<void(std::uint32_t statusCode, const std::vector<HTTPHeader> &headers)>;
    // The headers are the stream's, cleared once the closure returns: one that keeps them may take them.
    using OnResponse = std::function<void(std::uint32_t statusCode, std::vector<HTTPHeader> &headers)>;
    // The bytes are lent for the call: a closure that keeps them copies them.
    using OnIncomingBody = std::function<void(std::span<const std::uint8_t> bytes)>;
    using OnTrailer = std::function<void(const std::vector<HTTPHeader> &headers)>;
    // Called once.
    using OnStreamComplete = std::function<void(const HTTPStreamResult &result)>;

    std::shared_ptr<HTTPRequestBase> request;
    OnInterimResponse onInterimResponse;
    OnResponse onResponse;
    OnIncomingBody onIncomingBody;
    OnTrailer onTrailer;
    OnStreamComplete onStreamComplete;
    // On HTTP/2, the body comes through HTTP2Stream::writeChunk rather than from the request's body.
    bool http2ManualDataWrites = false;
};

} // namespace runtimekit
