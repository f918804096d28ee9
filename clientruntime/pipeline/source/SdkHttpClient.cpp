#include "clientruntime/SdkHttpClient.h"

#include "clientruntime/HTTPContextKeys.h"

#include "platform/logging/LoggingSystem.h"

namespace clientruntime {

SdkHttpClient::SdkHttpClient(std::shared_ptr<HTTPClient> engine, const std::shared_ptr<HttpClientConfiguration> &)
    : engine_(std::move(engine)) {
    if (!engine_) {
        platform::logging::fatalError("SdkHttpClient needs an engine");
    }
}

platform::async::Task<std::shared_ptr<HTTPResponse>>
SdkHttpClient::execute(std::shared_ptr<HTTPRequest> request, std::shared_ptr<Context> attributes) {
    // The frame holds the engine, so an engine let go of meanwhile by its configuration lives until its answer.
    const std::shared_ptr<HTTPClient> engine = engine_;
    auto sent = shouldForceH2(*attributes) && engine->supportsForcedHTTP2()
                    ? engine->executeHTTP2Request(std::move(request))
                    : engine->send(std::move(request));
    co_return co_await std::move(sent);
}

} // namespace clientruntime
