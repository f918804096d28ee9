#pragma once

#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPResponse.h"

#include "platform/async/Task.h"

#include <memory>

namespace clientruntime {

// A transport engine: sends a finished request and gives its response. One engine serves every operation of a
// client, so send() is called concurrently; each call stands alone.
class HTTPClient {
public:
    virtual ~HTTPClient() = default;

    [[nodiscard]] virtual platform::async::Task<std::shared_ptr<HTTPResponse>>
    send(std::shared_ptr<HTTPRequest> request) = 0;

    // Whether the engine offers a path that always sends over HTTP/2 (executeHTTP2Request). None does by default.
    [[nodiscard]] virtual bool supportsForcedHTTP2() const { return false; }
    // Sends over HTTP/2 whatever the connection would choose; by default the same as send().
    [[nodiscard]] virtual platform::async::Task<std::shared_ptr<HTTPResponse>>
    executeHTTP2Request(std::shared_ptr<HTTPRequest> request) {
        return send(std::move(request));
    }
};

} // namespace clientruntime
