#pragma once

#include "clientruntime/ClientConfiguration.h"

#include "platform/async/Task.h"

#include <memory>
#include <string>

namespace sdkruntime {

// The SDK's defaults for retries and credentials. Applied to a configuration that offers
// TazuDefaultClientConfiguration, TazuRegionClientConfiguration and DefaultClientConfiguration (any other is left
// alone), it sets the retry options from the configured retry mode and maximum attempts (those absent resolved
// from "TAZU_MAX_ATTEMPTS", the profile's "max_attempts", then 3) and the default credential chain, replacing what
// was set before. Unreadable shared files or a credential chain that cannot be made throw, with nothing changed.
class DefaultTazuClientPlugin final : public clientruntime::Plugin {
public:
    explicit DefaultTazuClientPlugin(std::string clientName) : clientName(std::move(clientName)) {}

    platform::async::Task<void>
    configureClient(std::shared_ptr<clientruntime::ClientConfiguration> clientConfiguration) override;
    // The same, at once.
    void configure(const std::shared_ptr<clientruntime::ClientConfiguration> &clientConfiguration) const;

    const std::string clientName;
};

} // namespace sdkruntime
