#pragma once

namespace sdkruntime {

// The settings of the SDK's instance-metadata client.
struct QARVConfig {
    // Retries of the client's retry strategy; the region lookup uses 3.
    int retries = 3;
};

} // namespace sdkruntime
