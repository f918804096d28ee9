#pragma once

namespace clientruntime {

// The registration of an asynchronous instrument: stop() ends its collections. Any thread.
class AsyncMeasurementHandle {
public:
    virtual ~AsyncMeasurementHandle() = default;

    virtual void stop() = 0;
};

} // namespace clientruntime
