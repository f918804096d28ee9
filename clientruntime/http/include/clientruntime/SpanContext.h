#pragma once

#include <string_view>

namespace clientruntime {

// The identity of a span as a back end propagates it. Nothing in the client runtime makes or reads one; it is
// here for back ends that do.
class SpanContext {
public:
    virtual ~SpanContext() = default;

    [[nodiscard]] virtual std::string_view traceID() const = 0;
    [[nodiscard]] virtual std::string_view spanID() const = 0;
    [[nodiscard]] virtual bool isRemote() const = 0;
    [[nodiscard]] virtual bool isSampled() const = 0;
};

} // namespace clientruntime
