#pragma once

#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/IdempotencyTokenGenerator.h"
#include "clientruntime/Interceptor.h"

#include "platform/async/Task.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace clientruntime {

// Before serialisation, gives the input's idempotency-token member a token of the context's generator when the
// caller left it absent; a present one, also "", stays. The input is always replaced, by an equal copy or the
// filled one.
template <typename Input, typename Output>
class IdempotencyTokenMiddleware final : public Interceptor<Input, Output, HTTPRequest, HTTPResponse> {
public:
    // The token member of an input, to read and to write.
    using KeyPath = std::function<std::optional<std::string> &(Input &)>;

    explicit IdempotencyTokenMiddleware(KeyPath keyPath) : keyPath(std::move(keyPath)) {}

    platform::async::Task<void> modifyBeforeSerialization(
        std::shared_ptr<MutableInput<Input, Output, HTTPRequest, HTTPResponse>> context) override {
        Input copy = context->getInput();
        std::optional<std::string> &token = keyPath(copy);
        if (!token) {
            token = getIdempotencyTokenGenerator(*context->getAttributes())->generateToken();
        }
        context->updateInput(std::move(copy));
        co_return;
    }

    const std::string id = "IdempotencyTokenMiddleware";
    const KeyPath keyPath;
};

} // namespace clientruntime
