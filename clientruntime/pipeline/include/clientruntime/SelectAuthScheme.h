#pragma once

#include "clientruntime/Context.h"
#include "clientruntime/SelectedAuthScheme.h"

#include "platform/async/Task.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace clientruntime {

// The step that picks an attempt's auth scheme and resolves its identity; none when no scheme fits.
class SelectAuthScheme {
public:
    virtual ~SelectAuthScheme() = default;

    [[nodiscard]] virtual platform::async::Task<std::optional<SelectedAuthScheme>>
    select(std::shared_ptr<Context> attributes) = 0;
};

// A function as the step.
class WrappedSelectAuthScheme final : public SelectAuthScheme {
public:
    using Closure = std::function<platform::async::Task<std::optional<SelectedAuthScheme>>(std::shared_ptr<Context>)>;

    explicit WrappedSelectAuthScheme(Closure closure) : closure(std::move(closure)) {}

    platform::async::Task<std::optional<SelectedAuthScheme>> select(std::shared_ptr<Context> attributes) override {
        return closure(std::move(attributes));
    }

    const Closure closure;
};

} // namespace clientruntime
