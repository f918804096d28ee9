#pragma once

#include "viewer/ViewerDisplayResolution.h"

#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace viewer {

// One viewer preference the user changed: its case and its payload (a flag, a text or a display resolution).
// The settings window makes one per change; the settings service stores it.
class ViewerUserSetting {
public:
    enum class Case {
        rememberAVSettingsForEachSession,
        microphoneEnabled,
        webcamEnabled,
        lastActiveWebcamName,
        displayResolution,
        displayStreamingMode,
        keyboardOptionKeyAsAltKey,
        keyboardCommandKeyAsControlKey,
    };

    [[nodiscard]] static ViewerUserSetting rememberAVSettingsForEachSession(bool value) {
        return {Case::rememberAVSettingsForEachSession, value};
    }
    [[nodiscard]] static ViewerUserSetting microphoneEnabled(bool value) { return {Case::microphoneEnabled, value}; }
    [[nodiscard]] static ViewerUserSetting webcamEnabled(bool value) { return {Case::webcamEnabled, value}; }
    [[nodiscard]] static ViewerUserSetting lastActiveWebcamName(std::string name) {
        return {Case::lastActiveWebcamName, std::move(name)};
    }
    [[nodiscard]] static ViewerUserSetting
    displayResolution(std::shared_ptr<const ViewerDisplayResolution> resolution) {
        return {Case::displayResolution, std::move(resolution)};
    }
    [[nodiscard]] static ViewerUserSetting displayStreamingMode(std::string mode) {
        return {Case::displayStreamingMode, std::move(mode)};
    }
    [[nodiscard]] static ViewerUserSetting keyboardOptionKeyAsAltKey(bool value) {
        return {Case::keyboardOptionKeyAsAltKey, value};
    }
    [[nodiscard]] static ViewerUserSetting keyboardCommandKeyAsControlKey(bool value) {
        return {Case::keyboardCommandKeyAsControlKey, value};
    }

    [[nodiscard]] Case settingCase() const { return case_; }

    // The payload of the flag cases, the text cases and the display-resolution case; asking a case for another
    // payload throws std::bad_variant_access.
    [[nodiscard]] bool flag() const { return std::get<bool>(payload_); }
    [[nodiscard]] const std::string &text() const { return std::get<std::string>(payload_); }
    [[nodiscard]] const std::shared_ptr<const ViewerDisplayResolution> &resolution() const {
        return std::get<std::shared_ptr<const ViewerDisplayResolution>>(payload_);
    }

private:
    using Payload = std::variant<bool, std::string, std::shared_ptr<const ViewerDisplayResolution>>;
    ViewerUserSetting(Case c, Payload payload) : case_(c), payload_(std::move(payload)) {}

    Case case_;
    Payload payload_;
};

} // namespace viewer
