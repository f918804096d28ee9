#pragma once

#include "clientruntime/Attributes.h"
#include "clientruntime/Meter.h"

#include <memory>
#include <optional>
#include <string_view>

namespace clientruntime {

// Gives the meter of a scope. Any thread.
class MeterProvider {
public:
    virtual ~MeterProvider() = default;

    [[nodiscard]] virtual std::shared_ptr<Meter>
    getMeter(std::string_view scope, const std::optional<Attributes> &attributes) = 0;
};

} // namespace clientruntime
