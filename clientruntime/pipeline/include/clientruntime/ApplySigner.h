#pragma once

#include "clientruntime/Context.h"
#include "clientruntime/SelectedAuthScheme.h"

#include "platform/async/Task.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace clientruntime {

// The step that signs an attempt's request, giving the signed request.
template <typename RequestType> class ApplySigner {
public:
    virtual ~ApplySigner() = default;

    [[nodiscard]] virtual platform::async::Task<std::shared_ptr<RequestType>> apply(
        std::shared_ptr<RequestType> request,
        std::optional<SelectedAuthScheme> selectedAuthScheme,
        std::shared_ptr<Context> attributes) = 0;
};

// A function as the step.
template <typename RequestType> class WrappedApplySigner final : public ApplySigner<RequestType> {
public:
    using Closure = std::function<platform::async::Task<std::shared_ptr<RequestType>>(
        std::shared_ptr<RequestType>, std::optional<SelectedAuthScheme>, std::shared_ptr<Context>)>;

    explicit WrappedApplySigner(Closure closure) : closure(std::move(closure)) {}

    platform::async::Task<std::shared_ptr<RequestType>> apply(
        std::shared_ptr<RequestType> request,
        std::optional<SelectedAuthScheme> selectedAuthScheme,
        std::shared_ptr<Context> attributes) override {
        return closure(std::move(request), std::move(selectedAuthScheme), std::move(attributes));
    }

    const Closure closure;
};

} // namespace clientruntime
