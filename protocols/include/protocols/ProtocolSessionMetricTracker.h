#pragma once

#include "protocols/ProtocolSessionMetricsAdapter.h"

#include <memory>

namespace protocols {

// What an adapter sees of its session metric reporter: started after connecting, stopped when the session ends.
class ProtocolSessionMetricTracker {
public:
    virtual ~ProtocolSessionMetricTracker() = default;

    // The adapter to sample; held weakly, since the adapter owns its tracker.
    virtual void setAdapter(const std::shared_ptr<ProtocolSessionMetricsAdapter> &adapter) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
};

} // namespace protocols
