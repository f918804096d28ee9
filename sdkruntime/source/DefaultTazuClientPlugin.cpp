/*
 * Gives a client configuration its default retry options and credential resolver. configure does
 * the work in one synchronous pass, and configureClient offers the same work as a task that
 * completes without suspending.
 */
#include "sdkruntime/DefaultTazuClientPlugin.h"

#include "sdkruntime/FieldResolver.h"
#include "sdkruntime/FileBasedConfiguration.h"
#include "sdkruntime/SettingConverters.h"
#include "sdkruntime/TazuClientConfigDefaultsProvider.h"
#include "sdkruntime/TazuDefaultClientConfiguration.h"
#include "sdkruntime/TazuRegionClientConfiguration.h"

namespace sdkruntime {

void DefaultTazuClientPlugin::configure(
    const std::shared_ptr<clientruntime::ClientConfiguration> &clientConfiguration) const {
    // A configuration that lacks one of these three bases is left untouched, without an error. A
    // null pointer takes the same way out, since dynamic_cast of null gives null.
    auto *sdk = dynamic_cast<TazuDefaultClientConfiguration *>(clientConfiguration.get());
    auto *regional = dynamic_cast<TazuRegionClientConfiguration *>(clientConfiguration.get());
    auto *general = dynamic_cast<clientruntime::DefaultClientConfiguration *>(clientConfiguration.get());
    if (sdk == nullptr || regional == nullptr || general == nullptr) {
        return;
    }
    const TazuRetryMode retryMode = sdk->tazuRetryMode();
    std::optional<std::int64_t> maxAttempts = sdk->maxAttempts();

    // With no paths given, make resolves both file locations itself.
    std::shared_ptr<FileBasedConfiguration> files = FileBasedConfiguration::make(std::nullopt, std::nullopt);
    // A limit already set on the configuration wins. Otherwise the resolver is given the
    // environment variable and the file property to look in, and 3 is used when it finds no value.
    if (!maxAttempts) {
        maxAttempts =
            FieldResolver<std::int64_t>{
                std::nullopt, "TAZU_MAX_ATTEMPTS", "max_attempts", files, std::nullopt, settingconverters::maxAttempts}
                .value()
                .value_or(3);
    }
    // Both are made before either is set, so that a failure changes nothing.
    clientruntime::RetryStrategyOptions options =
        TazuClientConfigDefaultsProvider::retryStrategyOptions(retryMode, maxAttempts);
    std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> credentials =
        TazuClientConfigDefaultsProvider::tazuCredentialIdentityResolver(nullptr);
    // Neither setter is conditional: retry options and a credential resolver set earlier are
    // replaced.
    general->setRetryStrategyOptions(std::move(options));
    sdk->setTazuCredentialIdentityResolver(std::move(credentials));
}

platform::async::Task<void>
DefaultTazuClientPlugin::configureClient(std::shared_ptr<clientruntime::ClientConfiguration> clientConfiguration) {
    configure(clientConfiguration);
    co_return;
}

} // namespace sdkruntime
