#pragma once

#include "clientruntime/Attributes.h"
#include "clientruntime/SpanKind.h"
#include "clientruntime/TelemetryContext.h"
#include "clientruntime/TraceSpan.h"

#include <memory>
#include <optional>
#include <string_view>

namespace clientruntime {

// Opens spans of one scope; a null parent context means none. Any thread.
class Tracer {
public:
    virtual ~Tracer() = default;

    [[nodiscard]] virtual std::shared_ptr<TraceSpan> createSpan(
        std::string_view name,
        const std::optional<Attributes> &initialAttributes,
        SpanKind spanKind,
        const std::shared_ptr<TelemetryContext> &parentContext) = 0;
};

} // namespace clientruntime
