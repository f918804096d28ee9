#pragma once

#include "services/models/DescribeUserSessionRequest.h"
#include "services/models/DescribeUserSessionResponse.h"
#include "services/models/EndUserSessionRequest.h"
#include "services/models/EndUserSessionResponse.h"
#include "services/models/ExtendedMivoEndpointModel.h"
#include "services/models/GetStackRequest.h"
#include "services/models/LaunchUserSessionRequest.h"
#include "services/models/LaunchUserSessionResponse.h"
#include "services/models/PrepareUserSessionRequest.h"
#include "services/models/PrepareUserSessionResponse.h"
#include "services/models/QuorvelStackEntity.h"
#include "services/models/URLType.h"

#include "platform/async/Task.h"
#include "platform/foundation/Url.h"

#include <optional>
#include <string>
#include <vector>

namespace services {

// One streaming session at the portal web API, and the checks of URLs handed to the client.
class IQuorvelSessionService {
public:
    virtual ~IQuorvelSessionService() = default;

    virtual platform::async::Task<EndUserSessionResponse> endUserSession(EndUserSessionRequest request) = 0;
    virtual platform::async::Task<PrepareUserSessionResponse>
    prepareUserSessionAsync(PrepareUserSessionRequest request) = 0;
    virtual platform::async::Task<LaunchUserSessionResponse>
    launchUserSessionAsync(LaunchUserSessionRequest request) = 0;
    virtual platform::async::Task<QuorvelStackEntity> getStackAsync(GetStackRequest request) = 0;
    virtual platform::async::Task<DescribeUserSessionResponse>
    describeUserSessionAsync(DescribeUserSessionRequest request) = 0;
    [[nodiscard]] virtual std::optional<URLType> getURLType(const platform::foundation::Url &url) = 0;
    [[nodiscard]] virtual std::optional<std::string> decodeBase64Url(const platform::foundation::Url &url) = 0;
    [[nodiscard]] virtual bool isValidQuorvelDomain(const std::string &text) = 0;
    // Never throws.
    virtual platform::async::Task<std::vector<viewer::ViewerConnectionEndpoint>> getReachableConnectionEndpoints(
        std::optional<std::vector<ExtendedMivoEndpointModel>> extendedMivoEndpoints,
        std::optional<std::string> fallbackSessionId,
        std::optional<std::string> fallbackAuthtoken) = 0;
};

} // namespace services
