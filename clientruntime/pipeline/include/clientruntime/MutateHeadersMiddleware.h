#pragma once

#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Headers.h"
#include "clientruntime/Interceptor.h"

#include "platform/async/Task.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace clientruntime {

// In every attempt, after signing: the |additional| headers appended beside what is there, then each override
// replacing the first entry of its name, then each conditional header added where the request has none of that name
// (letter case ignored). An override thus replaces a value that |additional| just appended only when the request
// had no entry of that name before.
template <typename Input, typename Output>
class MutateHeadersMiddleware final : public Interceptor<Input, Output, HTTPRequest, HTTPResponse> {
public:
    using HeaderMap = std::map<std::string, std::string>;

    MutateHeadersMiddleware(
        std::optional<HeaderMap> overrides,
        std::optional<HeaderMap> additional,
        std::optional<HeaderMap> conditionallySet)
        : overrides(overrides.value_or(HeaderMap())), additional(additional.value_or(HeaderMap())),
          conditionallySet(conditionallySet.value_or(HeaderMap())) {}

    platform::async::Task<void>
    modifyBeforeTransmit(std::shared_ptr<MutableRequest<Input, Output, HTTPRequest, HTTPResponse>> context) override {
        const std::shared_ptr<HTTPRequestBuilder> builder = context->getRequest()->toBuilder();
        if (!additional.isEmpty()) {
            builder->withHeaders(additional);
        }
        for (const Header &header : overrides.headers()) {
            builder->updateHeader(header.name, header.value);
        }
        for (const Header &header : conditionallySet.headers()) {
            if (!builder->headers().exists(header.name)) {
                builder->headers().add(header);
            }
        }
        context->updateRequest(builder->build());
        co_return;
    }

    const std::string id = "MutateHeaders";
    const Headers overrides;
    const Headers additional;
    const Headers conditionallySet;
};

} // namespace clientruntime
