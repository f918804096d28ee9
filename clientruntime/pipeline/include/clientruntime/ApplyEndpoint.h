#pragma once

#include "clientruntime/Context.h"
#include "clientruntime/SelectedAuthScheme.h"

#include "platform/async/Task.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace clientruntime {

// The step that puts the endpoint into an attempt's request, giving the (new) request.
template <typename RequestType> class ApplyEndpoint {
public:
    virtual ~ApplyEndpoint() = default;

    [[nodiscard]] virtual platform::async::Task<std::shared_ptr<RequestType>> apply(
        std::shared_ptr<RequestType> request,
        std::optional<SelectedAuthScheme> selectedAuthScheme,
        std::shared_ptr<Context> attributes) = 0;
};

// A function as the step.
template <typename RequestType> class WrappedApplyEndpoint final : public ApplyEndpoint<RequestType> {
public:
    using Closure = std::function<platform::async::Task<std::shared_ptr<RequestType>>(
        std::shared_ptr<RequestType>, std::optional<SelectedAuthScheme>, std::shared_ptr<Context>)>;

    explicit WrappedApplyEndpoint(Closure closure) : closure(std::move(closure)) {}

    platform::async::Task<std::shared_ptr<RequestType>> apply(
        std::shared_ptr<RequestType> request,
        std::optional<SelectedAuthScheme> selectedAuthScheme,
        std::shared_ptr<Context> attributes) override {
        return closure(std::move(request), std::move(selectedAuthScheme), std::move(attributes));
    }

    const Closure closure;
};

} // namespace clientruntime
