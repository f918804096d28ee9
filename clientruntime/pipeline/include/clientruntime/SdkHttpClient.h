#pragma once

#include "clientruntime/ExecuteRequest.h"
#include "clientruntime/HTTPClient.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/HttpClientConfiguration.h"

#include <memory>

namespace clientruntime {

// The transmit step over an engine. A request of an operation that must use HTTP/2 (shouldForceH2) goes through the
// engine's forced-HTTP/2 path when the engine offers one; every other request, and every request on an engine
// without that path, goes through send(). No fallback between the two: the engine's response and its error pass
// through unchanged. Immutable, so every operation of a client may call it at once.
class SdkHttpClient final : public ExecuteRequest<HTTPRequest, HTTPResponse> {
public:
    // |config| is not kept: the engine was built from it. A missing engine stops the program.
    SdkHttpClient(std::shared_ptr<HTTPClient> engine, const std::shared_ptr<HttpClientConfiguration> &config);

    // |attributes|: the operation's Context.
    [[nodiscard]] platform::async::Task<std::shared_ptr<HTTPResponse>>
    execute(std::shared_ptr<HTTPRequest> request, std::shared_ptr<Context> attributes) override;

    [[nodiscard]] const std::shared_ptr<HTTPClient> &engine() const { return engine_; }

private:
    const std::shared_ptr<HTTPClient> engine_;
};

} // namespace clientruntime
