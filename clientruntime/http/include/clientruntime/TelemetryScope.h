#pragma once

namespace clientruntime {

// What makeCurrent() of a telemetry context gives: ending it restores what was current before. Any thread.
class TelemetryScope {
public:
    virtual ~TelemetryScope() = default;

    virtual void end() = 0;
};

} // namespace clientruntime
