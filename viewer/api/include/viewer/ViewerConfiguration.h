#pragma once

#include "viewer/ViewerFeatureConfiguration.h"
#include "viewer/ViewerUserSessionConfiguration.h"
#include "viewer/ViewerUserSettings.h"

#include <memory>

namespace viewer {

// The session's viewer configuration: the features offered, what the session permits and the user's viewer
// settings. A reference type: whoever holds it shares it, and the settings record with it.
class ViewerConfiguration {
public:
    ViewerConfiguration(
        ViewerFeatureConfiguration viewerFeatureConfiguration,
        ViewerUserSessionConfiguration viewerUserSessionConfiguration,
        std::shared_ptr<ViewerUserSettings> viewerUserSettings = std::make_shared<ViewerUserSettings>())
        : viewerFeatureConfiguration(viewerFeatureConfiguration),
          viewerUserSessionConfiguration(viewerUserSessionConfiguration),
          viewerUserSettings(std::move(viewerUserSettings)) {}

    // The default features, a user-session configuration with every flag false and default user settings; new
    // objects each call.
    [[nodiscard]] static std::shared_ptr<ViewerConfiguration> createDefault() {
        return std::make_shared<ViewerConfiguration>(ViewerFeatureConfiguration{}, ViewerUserSessionConfiguration{});
    }

    void setAppsFeature(bool isEnabled) { viewerFeatureConfiguration.setAppsFeature(isEnabled); }
    void setSwitchWindowsFeature(bool isEnabled) { viewerFeatureConfiguration.setSwitchWindowsFeature(isEnabled); }
    void setHomeFoldersFeature(bool isEnabled) { viewerFeatureConfiguration.setHomeFoldersFeature(isEnabled); }
    void setPreferencesFeature(bool isEnabled) { viewerFeatureConfiguration.setPreferencesFeature(isEnabled); }
    void setUserProfileFeature(bool isEnabled) { viewerFeatureConfiguration.setUserProfileFeature(isEnabled); }
    void setDisconnectFeature(bool isEnabled) { viewerFeatureConfiguration.setDisconnectFeature(isEnabled); }
    void setEndSessionFeature(bool isEnabled) { viewerFeatureConfiguration.setEndSessionFeature(isEnabled); }
    void setLogOutFeature(bool isEnabled) { viewerFeatureConfiguration.setLogOutFeature(isEnabled); }
    void setSwitchUserFeature(bool isEnabled) { viewerFeatureConfiguration.setSwitchUserFeature(isEnabled); }
    void setHighDpiModeFeature(bool isEnabled) { viewerFeatureConfiguration.setHighDpiModeFeature(isEnabled); }
    void setRememberUserSettingsFeature(bool isEnabled) {
        viewerFeatureConfiguration.setRememberUserSettingsFeature(isEnabled);
    }
    void setRegionalSettingsAllowed(bool isEnabled) {
        viewerUserSessionConfiguration.setRegionalSettingsAllowed(isEnabled);
    }
    void setViewerUserSessionConfiguration(const ViewerUserSessionConfiguration &configuration) {
        viewerUserSessionConfiguration = configuration;
    }
    void setViewerUserSettings(std::shared_ptr<ViewerUserSettings> settings) {
        viewerUserSettings = std::move(settings);
    }

    ViewerFeatureConfiguration viewerFeatureConfiguration;
    ViewerUserSessionConfiguration viewerUserSessionConfiguration;
    std::shared_ptr<ViewerUserSettings> viewerUserSettings;
};

} // namespace viewer
