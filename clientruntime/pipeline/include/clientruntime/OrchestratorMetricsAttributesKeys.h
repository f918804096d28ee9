#pragma once

#include "clientruntime/AttributeKey.h"

#include <string>

namespace clientruntime {

// The keys under which an operation puts its service and its name into the attributes of its metrics.
struct OrchestratorMetricsAttributesKeys {
    static inline const AttributeKey<std::string> service{"rpc.service"};
    static inline const AttributeKey<std::string> method{"rpc.method"};
};

} // namespace clientruntime
