#pragma once

#include "clientruntime/Attributes.h"
#include "clientruntime/Tracer.h"

#include <memory>
#include <optional>
#include <string_view>

namespace clientruntime {

// Gives the tracer of a scope. Any thread.
class TracerProvider {
public:
    virtual ~TracerProvider() = default;

    [[nodiscard]] virtual std::shared_ptr<Tracer>
    getTracer(std::string_view scope, const std::optional<Attributes> &attributes) = 0;
};

} // namespace clientruntime
