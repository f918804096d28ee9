#pragma once

#include "clientruntime/HTTPClientError.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Interceptor.h"

#include "platform/async/Task.h"
#include "platform/di/TypeName.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace clientruntime {

// Before serialisation, records in the operation's context the path its provider makes of the input, after the
// prefix when one is set and not empty (joined as they stand). A provider that gives none fails the step with
// HTTPClientError::pathCreationFailed, the path unwritten.
template <typename Input, typename Output>
class URLPathMiddleware final : public Interceptor<Input, Output, HTTPRequest, HTTPResponse> {
public:
    using PathProvider = std::function<std::optional<std::string>(const Input &)>;

    URLPathMiddleware(std::optional<std::string> urlPrefix, PathProvider urlPathProvider)
        : urlPrefix(std::move(urlPrefix)), urlPathProvider(std::move(urlPathProvider)) {}

    platform::async::Task<void> modifyBeforeSerialization(
        std::shared_ptr<MutableInput<Input, Output, HTTPRequest, HTTPResponse>> context) override {
        std::optional<std::string> provided = urlPathProvider(context->getInput());
        if (!provided) {
            throw HTTPClientError::pathCreationFailed(
                "Creating the url path failed, a required property in the path was nil");
        }
        std::string path = urlPrefix && !urlPrefix->empty() ? *urlPrefix + *provided : std::move(*provided);
        setPath(*context->getAttributes(), std::move(path));
        co_return;
    }

    const std::string id = platform::di::unqualifiedTypeName<Input>() + "URLPathMiddleware";
    const std::optional<std::string> urlPrefix;
    const PathProvider urlPathProvider;
};

} // namespace clientruntime
