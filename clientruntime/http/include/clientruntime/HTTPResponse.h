#pragma once

#include "clientruntime/ByteStream.h"
#include "clientruntime/Data.h"
#include "clientruntime/HTTPStatusCode.h"
#include "clientruntime/Headers.h"

#include "platform/async/Task.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace clientruntime {

// The response an engine delivers, held by std::shared_ptr. An engine may create it before the response has fully
// arrived and set status, headers and body from its own threads while others already read them: each of the three
// is read and written under the response's recursive lock, and a read gives a copy. The reason never changes.
class HTTPResponse {
public:
    // What is known before anything arrived: no headers, processing, noStream, no reason.
    HTTPResponse();
    HTTPResponse(
        Headers headers, HTTPStatusCode statusCode, ByteStream body, std::optional<std::string> reason = std::nullopt);
    HTTPResponse(
        Headers headers, ByteStream body, HTTPStatusCode statusCode, std::optional<std::string> reason = std::nullopt);
    HTTPResponse(const HTTPResponse &) = delete;
    HTTPResponse &operator=(const HTTPResponse &) = delete;

    // A copy of the list, sharing the list's own lock.
    [[nodiscard]] Headers headers() const;
    void setHeaders(Headers headers);
    [[nodiscard]] ByteStream body() const;
    void setBody(ByteStream body);
    [[nodiscard]] HTTPStatusCode statusCode() const;
    void setStatusCode(HTTPStatusCode statusCode);
    [[nodiscard]] const std::optional<std::string> &reason() const { return reason_; }

    // A new response (with a lock of its own) of the given parts, each absent one read from this response under
    // its lock; so a copy cannot drop the reason.
    [[nodiscard]] std::shared_ptr<HTTPResponse> copy(
        std::optional<Headers> headers = std::nullopt,
        std::optional<ByteStream> body = std::nullopt,
        std::optional<HTTPStatusCode> statusCode = std::nullopt,
        std::optional<std::string> reason = std::nullopt) const;

    // "\nStatus Code: HTTP status code: 200 \n " and the header list's debug text (secret values as "***").
    [[nodiscard]] std::string debugDescription() const;
    // debugDescription(), "\nResponseBody: " and the body's debug text.
    [[nodiscard]] std::string debugDescriptionWithBody() const;

    // The whole body, read to its end; the body becomes the data read, so a second call gives the same bytes.
    // Empty for a body without data. A failure of the read passes through and leaves the body as it was. A streamed
    // body longer than the body ceiling (by its Content-Length or by what arrives) fails with a ClientError naming the
    // ceiling, cancels the transfer and keeps nothing of it. The response must outlive the task.
    [[nodiscard]] platform::async::Task<Data> data();

    // The most bytes data() reads into memory; none: no ceiling. The engines set their configuration's.
    [[nodiscard]] std::optional<std::size_t> bodyCeiling() const;
    void setBodyCeiling(std::optional<std::size_t> bytes);
    // Stops the engine's transfer of the body (nothing more arrives; the body ends with an error); set by the engine,
    // a no-op until then. Called when the reader gives up on the body.
    void setTransferCancellation(std::function<void()> cancel);
    void cancelTransfer() const;
    // Kept as long as the response (a registration that cancels the transfer when its call is cancelled).
    void keepWhileAlive(std::shared_ptr<void> held);

private:
    mutable std::recursive_mutex lock_;
    Headers headers_;
    ByteStream body_;
    HTTPStatusCode statusCode_;
    const std::optional<std::string> reason_;
    std::optional<std::size_t> bodyCeiling_;
    std::function<void()> cancelTransfer_;
    std::vector<std::shared_ptr<void>> held_;
};

} // namespace clientruntime
