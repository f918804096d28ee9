#pragma once

#include "clientruntime/ClientConfiguration.h"

#include <optional>
#include <string>

namespace sdkruntime {

// The region settings of a generated client configuration. Found with dynamic_cast.
class TazuRegionClientConfiguration : public virtual clientruntime::ClientConfiguration {
public:
    [[nodiscard]] virtual std::optional<std::string> region() const = 0;
    virtual void setRegion(std::optional<std::string> value) = 0;
    [[nodiscard]] virtual std::optional<std::string> signingRegion() const = 0;
    virtual void setSigningRegion(std::optional<std::string> value) = 0;
};

} // namespace sdkruntime
