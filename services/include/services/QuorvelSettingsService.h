#pragma once

#include "services/IJsonConverterService.h"
#include "services/IQuorvelSettingsService.h"
#include "services/IQuorvelUserSettingCategoryProvider.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/logging/Logger.h"

#include <memory>
#include <string_view>

namespace services {

// The settings over the application's defaults store. Application-wide values live under fixed keys; each viewer
// preference lives under "<key>-<lower-case hex SHA-256 of account:stack:user>", derived anew on every call, so
// every user and stack on the machine keeps its own. No lock and no cache: the store is safe from any thread.
class QuorvelSettingsService final : public IQuorvelSettingsService {
public:
    QuorvelSettingsService(
        std::shared_ptr<IJsonConverterService> jsonConverterService,
        std::shared_ptr<IQuorvelUserSettingCategoryProvider> userSettingsCategoryProvider,
        std::shared_ptr<platform::foundation::UserDefaults> defaults = platform::foundation::UserDefaults::standard());
    QuorvelSettingsService(
        std::shared_ptr<IJsonConverterService> jsonConverterService,
        std::shared_ptr<IQuorvelUserSettingCategoryProvider> userSettingsCategoryProvider,
        std::shared_ptr<platform::foundation::UserDefaults> defaults,
        platform::logging::Logger logger);

    [[nodiscard]] bool silentUpdatesEnabled() override;
    [[nodiscard]] std::optional<std::string> lastAccessedRegion() override;
    void setLastAccessedRegion(const std::optional<std::string> &region) override;
    void setLastReleaseNotes(const std::string &notes) override;
    void setLastAppVersion(const std::string &version) override;
    [[nodiscard]] bool clientLogUploadEnabled() override;
    void setClientLogUploadEnabled(bool enabled) override;
    [[nodiscard]] bool endUserAgreementAccepted() override;
    void setEndUserAgreementAccepted(bool accepted) override;
    [[nodiscard]] std::optional<std::string> savedStartUrl() override;
    void setSavedStartUrl(const std::string &url) override;

    [[nodiscard]] bool rememberAudioVideoSettingsForEachSession() override;
    [[nodiscard]] bool microphoneEnabled() override;
    [[nodiscard]] bool webcamEnabled() override;
    [[nodiscard]] std::string lastActiveWebcamName() override;
    [[nodiscard]] std::shared_ptr<const viewer::ViewerDisplayResolution> displayResolution() override;
    [[nodiscard]] std::string displayStreamingMode() override;
    [[nodiscard]] bool keyboardOptionKeyAsAltKey() override;
    [[nodiscard]] bool keyboardCommandKeyAsControlKey() override;

    [[nodiscard]] bool setViewerSetting(const viewer::ViewerUserSetting &value) override;

private:
    [[nodiscard]] std::optional<std::string> getViewerUserSettingKey(std::string_view forKey) const;
    [[nodiscard]] bool readViewerFlag(std::string_view baseKey, std::string_view nilKeyMessage) const;
    [[nodiscard]] std::optional<std::string>
    readViewerText(std::string_view baseKey, std::string_view nilKeyMessage) const;
    bool storeViewerFlag(std::string_view baseKey, bool value, std::string_view nilKeyMessage);
    bool storeViewerText(std::string_view baseKey, const std::string &value, std::string_view nilKeyMessage);
    void resetAudioVideoSettingsToDefault();
    void removeIfPresent(const std::string &key);

    platform::logging::Logger logger;
    std::shared_ptr<IJsonConverterService> fJsonConverterService;
    std::shared_ptr<IQuorvelUserSettingCategoryProvider> fUserSettingsCategoryProvider;
    std::shared_ptr<platform::foundation::UserDefaults> defaults_;
};

} // namespace services
