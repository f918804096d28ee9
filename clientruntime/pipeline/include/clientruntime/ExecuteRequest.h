#pragma once

#include "clientruntime/Context.h"

#include "platform/async/Task.h"

#include <functional>
#include <memory>
#include <utility>

namespace clientruntime {

// The step that sends an attempt's request and gives the response (as soon as its head has arrived).
template <typename RequestType, typename ResponseType> class ExecuteRequest {
public:
    virtual ~ExecuteRequest() = default;

    [[nodiscard]] virtual platform::async::Task<std::shared_ptr<ResponseType>>
    execute(std::shared_ptr<RequestType> request, std::shared_ptr<Context> attributes) = 0;
};

// A function as the step.
template <typename RequestType, typename ResponseType>
class WrappedExecuteRequest final : public ExecuteRequest<RequestType, ResponseType> {
public:
    using Closure = std::function<platform::async::Task<std::shared_ptr<ResponseType>>(
        std::shared_ptr<RequestType>, std::shared_ptr<Context>)>;

    explicit WrappedExecuteRequest(Closure closure) : closure(std::move(closure)) {}

    platform::async::Task<std::shared_ptr<ResponseType>>
    execute(std::shared_ptr<RequestType> request, std::shared_ptr<Context> attributes) override {
        return closure(std::move(request), std::move(attributes));
    }

    const Closure closure;
};

} // namespace clientruntime
