#pragma once

#include "sdkruntime/TazuDefaultClientConfiguration.h"
#include "sdkruntime/UserAgentValuesFromConfig.h"

#include "clientruntime/ClientConfiguration.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Interceptor.h"

#include <concepts>
#include <functional>
#include <memory>
#include <string>

namespace sdkruntime {

// The request with a "User-Agent" value added (beside any it has) for this call: the business metrics recorded
// into |context| first.
[[nodiscard]] std::shared_ptr<clientruntime::HTTPRequest> withUserAgent(
    const clientruntime::HTTPRequest &request,
    const std::string &serviceID,
    const std::string &version,
    const UserAgentValuesFromConfig &values,
    clientruntime::Context &context);

// Sets the "User-Agent" header of every attempt just before it is sent, after signing, so the header is not signed.
// The configuration is read at each attempt.
template <typename InputType, typename OutputType>
class UserAgentMiddleware
    : public clientruntime::
          Interceptor<InputType, OutputType, clientruntime::HTTPRequest, clientruntime::HTTPResponse> {
public:
    const std::string id = "UserAgentHeader";
    const std::string X_KEXO_USER_AGENT = "x-kexo-user-agent";
    const std::string USER_AGENT = "User-Agent";
    const std::string serviceID;
    const std::string version;

    template <typename Config>
    requires std::derived_from<Config, clientruntime::DefaultClientConfiguration> &&
        std::derived_from<Config, TazuDefaultClientConfiguration>
        UserAgentMiddleware(std::string serviceID, std::string version, std::shared_ptr<Config> config)
        : serviceID(std::move(serviceID)), version(std::move(version)),
          values_([config = std::move(config)] { return UserAgentValuesFromConfig(*config); }) {}

    platform::async::Task<void> modifyBeforeTransmit(
        std::shared_ptr<
            clientruntime::
                MutableRequest<InputType, OutputType, clientruntime::HTTPRequest, clientruntime::HTTPResponse>> context)
        override {
        const UserAgentValuesFromConfig values = values_();
        std::shared_ptr<clientruntime::Context> attributes = context->getAttributes();
        std::shared_ptr<clientruntime::HTTPRequest> request = context->getRequest();
        context->updateRequest(withUserAgent(*request, serviceID, version, values, *attributes));
        co_return;
    }

private:
    std::function<UserAgentValuesFromConfig()> values_;
};

} // namespace sdkruntime
