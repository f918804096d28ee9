#pragma once

#include <cstdint>

namespace viewer {

// Which viewer features a session offers. The member defaults are those of ViewerConfiguration::createDefault().
struct ViewerFeatureConfiguration {
    bool appsFeature = true;
    bool switchWindowsFeature = true;
    bool homeFoldersFeature = true;
    bool clipboardWindowFeature = false;
    bool microphoneFeature = true;
    bool webcamFeature = true;
    bool preferencesFeature = true;
    bool toggleFullscreenFeature = true;
    bool toggleFullscreenSelectedMonitorsFeature = true;
    bool toggleFullscreenAllMonitorsFeature = true;
    bool userProfileFeature = true;
    bool disconnectFeature = true;
    bool performanceFeature = true;
    bool endSessionFeature = true;
    bool logOutFeature = false;
    bool switchUserFeature = false;
    bool learnMoreFeature = false;
    bool highDpiModeFeature = false;
    bool autoReconnectFeature = true;
    std::uint8_t autoReconnectMaxTry = 1;
    bool rememberUserSettingsFeature = true;

    void setAppsFeature(bool isEnabled) { appsFeature = isEnabled; }
    void setSwitchWindowsFeature(bool isEnabled) { switchWindowsFeature = isEnabled; }
    void setHomeFoldersFeature(bool isEnabled) { homeFoldersFeature = isEnabled; }
    void setPreferencesFeature(bool isEnabled) { preferencesFeature = isEnabled; }
    void setUserProfileFeature(bool isEnabled) { userProfileFeature = isEnabled; }
    void setDisconnectFeature(bool isEnabled) { disconnectFeature = isEnabled; }
    void setEndSessionFeature(bool isEnabled) { endSessionFeature = isEnabled; }
    void setLogOutFeature(bool isEnabled) { logOutFeature = isEnabled; }
    void setSwitchUserFeature(bool isEnabled) { switchUserFeature = isEnabled; }
    void setHighDpiModeFeature(bool isEnabled) { highDpiModeFeature = isEnabled; }
    void setRememberUserSettingsFeature(bool isEnabled) { rememberUserSettingsFeature = isEnabled; }

    friend bool operator==(const ViewerFeatureConfiguration &, const ViewerFeatureConfiguration &) = default;
};

} // namespace viewer
