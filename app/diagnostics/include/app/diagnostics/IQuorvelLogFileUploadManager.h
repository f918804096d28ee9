#pragma once

namespace app {

// The periodic upload of the log and metric files, as the client manager starts it at launch.
class IQuorvelLogFileUploadManager {
public:
    virtual ~IQuorvelLogFileUploadManager() = default;
    // Each starts its passes and returns at once; a second call does nothing.
    virtual void startLogsUpload() = 0;
    virtual void startMetricsUpload() = 0;
};

} // namespace app
