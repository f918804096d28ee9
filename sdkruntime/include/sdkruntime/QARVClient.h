#pragma once

#include "sdkruntime/QARVConfig.h"

#include "runtimekit/QARVClient.h"
#include "runtimekit/RetryStrategy.h"

#include "platform/async/Task.h"

#include <memory>
#include <optional>
#include <string>

namespace clientruntime {
class SDKDefaultIO;
}

namespace sdkruntime {

// The SDK's client of the instance-metadata service: the facade's client (runtimekit::QARVClient) on the process's
// shared I/O, with a retry strategy of config.retries retries, back-off scale 0.025 s and the default jitter.
// Requests from any task.
class QARVClient {
public:
    // The back-off scale factor of the client's retry strategy, in seconds.
    static constexpr double backOffScaleFactor = 0.025;
    // The token bucket's initial capacity.
    static constexpr int initialBucketCapacity = 500;

    // Throws the facade's CommonRunTimeError when the retry strategy or the client cannot be made.
    explicit QARVClient(QARVConfig config);
    QARVClient(const QARVClient &) = delete;
    QARVClient &operator=(const QARVClient &) = delete;

    // The text of the resource at |path| ("/latest/meta-data/placement/region"); the facade's error when the fetch
    // fails. A fetch that succeeds always has a value.
    [[nodiscard]] platform::async::Task<std::optional<std::string>> get(std::string path);

    [[nodiscard]] const std::shared_ptr<runtimekit::QARVClient> &crtQARVClient() const { return crtQARVClient_; }
    [[nodiscard]] const clientruntime::SDKDefaultIO &sharedDefaultIO() const { return *sharedDefaultIO_; }

private:
    const clientruntime::SDKDefaultIO *sharedDefaultIO_;
    std::shared_ptr<runtimekit::QARVClient> crtQARVClient_;
};

} // namespace sdkruntime
