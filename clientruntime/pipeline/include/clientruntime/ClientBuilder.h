#pragma once

#include "clientruntime/ClientConfiguration.h"

#include "platform/async/Task.h"

#include <memory>
#include <utility>
#include <vector>

namespace clientruntime {

// Makes clients of one type: a fresh default configuration each build, changed by the plug-ins in list order (the
// default ones first, then those of withPlugin in call order), then the client. A later plug-in overwrites what an
// earlier one set; the first failure ends the build. Filled and built by one task: no lock.
template <Client ClientType> class ClientBuilder {
public:
    explicit ClientBuilder(std::vector<std::shared_ptr<Plugin>> defaultPlugins = {})
        : plugins(std::move(defaultPlugins)) {}

    ClientBuilder &withPlugin(std::shared_ptr<Plugin> plugin) {
        plugins.push_back(std::move(plugin));
        return *this;
    }

    // The builder is left as it is, so it can build again.
    [[nodiscard]] platform::async::Task<std::shared_ptr<ClientType>> build() const {
        const std::vector<std::shared_ptr<Plugin>> inOrder = plugins;
        std::shared_ptr<typename ClientType::Config> config = co_await ClientType::Config::makeDefault();
        for (const std::shared_ptr<Plugin> &plugin : inOrder) {
            co_await plugin->configureClient(config);
        }
        co_return std::make_shared<ClientType>(std::move(config));
    }

    std::vector<std::shared_ptr<Plugin>> plugins;
};

} // namespace clientruntime
