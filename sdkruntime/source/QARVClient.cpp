/*
 * Fetches a resource by path through a runtimekit client built on the process's shared I/O objects
 * and a retry strategy taken from the configuration.
 */
#include "sdkruntime/QARVClient.h"

#include "clientruntime/SDKDefaultIO.h"

namespace sdkruntime {

QARVClient::QARVClient(QARVConfig config) : sharedDefaultIO_(&clientruntime::SDKDefaultIO::shared()) {
    auto retryStrategy = std::make_shared<runtimekit::RetryStrategy>(
        *sharedDefaultIO_->eventLoopGroup(),
        initialBucketCapacity,
        config.retries,
        backOffScaleFactor,
        runtimekit::ExponentialBackoffJitterMode::defaultMode);
    crtQARVClient_ = std::make_shared<runtimekit::QARVClient>(sharedDefaultIO_->clientBootstrap(), retryStrategy);
}

platform::async::Task<std::optional<std::string>> QARVClient::get(std::string path) {
    // The copy in the coroutine's frame keeps the client alive while the fetch is suspended, even
    // if this object is destroyed meanwhile.
    std::shared_ptr<runtimekit::QARVClient> client = crtQARVClient_;
    platform::async::Task<std::string> fetching = client->getResource(std::move(path));
    std::string text = co_await std::move(fetching);
    co_return text;
}

} // namespace sdkruntime
