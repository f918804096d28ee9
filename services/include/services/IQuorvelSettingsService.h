#pragma once

#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerUserSetting.h"

#include <memory>
#include <optional>
#include <string>

namespace services {

// What the client remembers between runs: application-wide values, and the viewer's preferences per account,
// stack and user. Nothing throws; a missing value reads as its default.
class IQuorvelSettingsService {
public:
    virtual ~IQuorvelSettingsService() = default;

    // Whether the updater may run its background check; true until the updater stores its own choice.
    [[nodiscard]] virtual bool silentUpdatesEnabled() = 0;
    [[nodiscard]] virtual std::optional<std::string> lastAccessedRegion() = 0;
    // None removes the entry.
    virtual void setLastAccessedRegion(const std::optional<std::string> &region) = 0;
    virtual void setLastReleaseNotes(const std::string &notes) = 0;
    virtual void setLastAppVersion(const std::string &version) = 0;
    [[nodiscard]] virtual bool clientLogUploadEnabled() = 0;
    virtual void setClientLogUploadEnabled(bool enabled) = 0;
    [[nodiscard]] virtual bool endUserAgreementAccepted() = 0;
    virtual void setEndUserAgreementAccepted(bool accepted) = 0;
    [[nodiscard]] virtual std::optional<std::string> savedStartUrl() = 0;
    virtual void setSavedStartUrl(const std::string &url) = 0;

    // The viewer's preferences of the current user-setting category; defaults while there is none.
    [[nodiscard]] virtual bool rememberAudioVideoSettingsForEachSession() = 0;
    [[nodiscard]] virtual bool microphoneEnabled() = 0;
    [[nodiscard]] virtual bool webcamEnabled() = 0;
    [[nodiscard]] virtual std::string lastActiveWebcamName() = 0;
    [[nodiscard]] virtual std::shared_ptr<const viewer::ViewerDisplayResolution> displayResolution() = 0;
    [[nodiscard]] virtual std::string displayStreamingMode() = 0;
    [[nodiscard]] virtual bool keyboardOptionKeyAsAltKey() = 0;
    [[nodiscard]] virtual bool keyboardCommandKeyAsControlKey() = 0;

    // Stores one changed preference for the current category. False when nothing was stored: no category
    // (or no key could be made from it), or a display resolution that cannot be written as JSON.
    [[nodiscard]] virtual bool setViewerSetting(const viewer::ViewerUserSetting &value) = 0;
};

} // namespace services
