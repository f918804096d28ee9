#pragma once

#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Interceptor.h"

#include "platform/async/Task.h"
#include "platform/di/TypeName.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace clientruntime {

// Before serialisation, records the host and the host prefix, each when set, in the operation's context; the
// endpoint step reads them.
template <typename Input, typename Output>
class URLHostMiddleware final : public Interceptor<Input, Output, HTTPRequest, HTTPResponse> {
public:
    URLHostMiddleware(std::optional<std::string> host, std::optional<std::string> hostPrefix)
        : host(std::move(host)), hostPrefix(std::move(hostPrefix)) {}

    platform::async::Task<void> modifyBeforeSerialization(
        std::shared_ptr<MutableInput<Input, Output, HTTPRequest, HTTPResponse>> context) override {
        Context &attributes = *context->getAttributes();
        if (host) {
            setHost(attributes, host);
        }
        if (hostPrefix) {
            setHostPrefix(attributes, hostPrefix);
        }
        co_return;
    }

    const std::string id = platform::di::unqualifiedTypeName<Input>() + "URLHostMiddleware";
    const std::optional<std::string> host;
    const std::optional<std::string> hostPrefix;
};

} // namespace clientruntime
