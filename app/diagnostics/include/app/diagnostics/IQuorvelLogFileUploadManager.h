#pragma once

namespace app {

// The periodic log and metric uploads, as the client manager starts them.
class IQuorvelLogFileUploadManager {
public:
    virtual ~IQuorvelLogFileUploadManager() = default;
    // Each starts its periodic passes and returns at once; a second call does nothing.
    virtual void startLogsUpload() = 0;
    virtual void startMetricsUpload() = 0;
};

} // namespace app
