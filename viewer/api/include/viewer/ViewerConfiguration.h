#pragma once

#include "viewer/ViewerFeatureConfiguration.h"
#include "viewer/ViewerUserSessionConfiguration.h"

#include <memory>

namespace viewer {

// The session's viewer configuration: the features offered and what the session permits. A reference type:
// whoever holds it shares it. The user's viewer settings join it with the viewer's settings model.
class ViewerConfiguration {
public:
    ViewerConfiguration(
        ViewerFeatureConfiguration viewerFeatureConfiguration,
        ViewerUserSessionConfiguration viewerUserSessionConfiguration)
        : viewerFeatureConfiguration(viewerFeatureConfiguration),
          viewerUserSessionConfiguration(viewerUserSessionConfiguration) {}

    // The default features and a user-session configuration with every flag false; a new object each call.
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

    ViewerFeatureConfiguration viewerFeatureConfiguration;
    ViewerUserSessionConfiguration viewerUserSessionConfiguration;
};

} // namespace viewer
