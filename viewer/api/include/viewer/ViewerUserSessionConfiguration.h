#pragma once

namespace viewer {

// What the session permits, as the application derives it from the portal's session answer.
struct ViewerUserSessionConfiguration {
    bool isUploadAllowed = false;
    bool isDownloadAllowed = false;
    bool isCopyFromLocalAllowed = false;
    bool isCopyFromRemoteAllowed = false;
    bool isPrintAllowed = false;
    bool isRegionalSettingsAllowed = false;
    bool isWindowsPlatform = false;
    bool setupIdleWarningHandler = false;

    void setRegionalSettingsAllowed(bool isEnabled) { isRegionalSettingsAllowed = isEnabled; }

    friend bool operator==(const ViewerUserSessionConfiguration &, const ViewerUserSessionConfiguration &) = default;
};

} // namespace viewer
