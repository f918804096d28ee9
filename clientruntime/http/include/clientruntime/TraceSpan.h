#pragma once

#include "clientruntime/Attributes.h"
#include "clientruntime/TelemetryScope.h"
#include "clientruntime/TraceSpanStatus.h"

#include <optional>
#include <string_view>

namespace clientruntime {

// One span of a trace; end() ends it. The client runtime itself only names and ends spans: the other operations
// are there for interceptors that annotate one. Any thread.
class TraceSpan : public TelemetryScope {
public:
    [[nodiscard]] virtual std::string_view name() const = 0;
    virtual void emitEvent(std::string_view name, const std::optional<Attributes> &attributes) = 0;
    virtual void setAttributes(const Attributes &attributes) = 0;
    virtual void setStatus(TraceSpanStatus status) = 0;
};

} // namespace clientruntime
