#include "services/QuorvelSettingsService.h"

#include "SecureDigest.h"

#include "platform/foundation/StringExtensions.h"
#include "platform/logging/LogManager.h"

#include "platform/updater/UpdaterDefaults.h"

namespace services {

namespace {

constexpr std::string_view isLogUploadEnabledKey = "ClientLogUploadEnabled";
constexpr std::string_view isEulaAcceptedKey = "EndUserAgreementAccepted";
constexpr std::string_view lastAppVersionKey = "LastAppVersion";
constexpr std::string_view lastReleaseNotesKey = "LastReleaseNotes";
constexpr std::string_view silentUpdatesEnabledKey = platform::updater::UpdaterDefaults::automaticallyUpdateKey;
constexpr std::string_view lastAccessedRegionKey = "LastAccessedRegion";
constexpr std::string_view savedStartUrlKey = "SavedStartUrl";
constexpr std::string_view rememberAudioVideoSettingsForEachSessionKey = "RememberAudioVideoSettingsForEachSession";
constexpr std::string_view microphoneEnabledKey = "MicrophoneEnabled";
constexpr std::string_view webcamEnabledKey = "WebcamEnabled";
constexpr std::string_view lastActiveWebcamNameKey = "LastActiveWebcamName";
constexpr std::string_view displayResolutionKey = "DisplayResolution";
constexpr std::string_view displayStreamingModeKey = "DisplayStreamingMode";
constexpr std::string_view keyboardOptionKeyAsAltKeySettingKey = "KeyboardOptionKeyAsAltKeySetting";
constexpr std::string_view keyboardCommandKeyAsControlKeySettingKey = "KeyboardCommandKeyAsControlKeySetting";

constexpr std::string_view defaultStreamingMode = "BestQuality";

std::string flagText(bool value) {
    return value ? "true" : "false";
}

} // namespace

QuorvelSettingsService::QuorvelSettingsService(
    std::shared_ptr<IJsonConverterService> jsonConverterService,
    std::shared_ptr<IQuorvelUserSettingCategoryProvider> userSettingsCategoryProvider,
    std::shared_ptr<platform::foundation::UserDefaults> defaults)
    : QuorvelSettingsService(
          std::move(jsonConverterService),
          std::move(userSettingsCategoryProvider),
          std::move(defaults),
          platform::logging::getLogger()) {}

QuorvelSettingsService::QuorvelSettingsService(
    std::shared_ptr<IJsonConverterService> jsonConverterService,
    std::shared_ptr<IQuorvelUserSettingCategoryProvider> userSettingsCategoryProvider,
    std::shared_ptr<platform::foundation::UserDefaults> defaults,
    platform::logging::Logger logger)
    : logger(std::move(logger)), fJsonConverterService(std::move(jsonConverterService)),
      fUserSettingsCategoryProvider(std::move(userSettingsCategoryProvider)), defaults_(std::move(defaults)) {}

bool QuorvelSettingsService::silentUpdatesEnabled() {
    // The updater writes this entry itself; until it has, it checks on its own.
    if (!defaults_->contains(silentUpdatesEnabledKey)) {
        logger.info("No UserDefaults override for silentUpdates found, returning silentUpdatesEnabled as True");
        return true;
    }
    return defaults_->boolean(silentUpdatesEnabledKey).value_or(false);
}

std::optional<std::string> QuorvelSettingsService::lastAccessedRegion() {
    return defaults_->string(lastAccessedRegionKey);
}

void QuorvelSettingsService::setLastAccessedRegion(const std::optional<std::string> &region) {
    if (region) {
        defaults_->setString(lastAccessedRegionKey, *region);
    } else {
        removeIfPresent(std::string(lastAccessedRegionKey));
    }
}

void QuorvelSettingsService::setLastReleaseNotes(const std::string &notes) {
    defaults_->setString(lastReleaseNotesKey, notes);
}

void QuorvelSettingsService::setLastAppVersion(const std::string &version) {
    defaults_->setString(lastAppVersionKey, version);
}

bool QuorvelSettingsService::clientLogUploadEnabled() {
    return defaults_->boolean(isLogUploadEnabledKey).value_or(false);
}

void QuorvelSettingsService::setClientLogUploadEnabled(bool enabled) {
    defaults_->setBool(isLogUploadEnabledKey, enabled);
}

bool QuorvelSettingsService::endUserAgreementAccepted() {
    return defaults_->boolean(isEulaAcceptedKey).value_or(false);
}

void QuorvelSettingsService::setEndUserAgreementAccepted(bool accepted) {
    defaults_->setBool(isEulaAcceptedKey, accepted);
}

std::optional<std::string> QuorvelSettingsService::savedStartUrl() {
    return defaults_->string(savedStartUrlKey);
}

void QuorvelSettingsService::setSavedStartUrl(const std::string &url) {
    defaults_->setString(savedStartUrlKey, url);
}

std::optional<std::string> QuorvelSettingsService::getViewerUserSettingKey(std::string_view forKey) const {
    std::optional<QuorvelUserSettingCategory> category = fUserSettingsCategoryProvider->provide();
    if (!category) {
        logger.warning("UserSettingsCategory is nil when trying to get the key for " + std::string(forKey) + " ");
        return std::nullopt;
    }
    std::string joined = category->tazuAccountId() + ":" + category->stackName() + ":" + category->userName();
    std::optional<Sha256Digest> digest = sha256(joined);
    if (!digest) {
        logger.warning("Hashing UserSettings category for " + std::string(forKey) + " failed");
        return std::nullopt;
    }
    return std::string(forKey) + "-" + lowerHex(*digest);
}

bool QuorvelSettingsService::readViewerFlag(std::string_view baseKey, std::string_view nilKeyMessage) const {
    std::optional<std::string> key = getViewerUserSettingKey(baseKey);
    if (!key) {
        logger.warning(nilKeyMessage);
        return false;
    }
    return defaults_->boolean(*key).value_or(false);
}

std::optional<std::string>
QuorvelSettingsService::readViewerText(std::string_view baseKey, std::string_view nilKeyMessage) const {
    std::optional<std::string> key = getViewerUserSettingKey(baseKey);
    if (!key) {
        logger.warning(nilKeyMessage);
        return std::nullopt;
    }
    return defaults_->string(*key);
}

bool QuorvelSettingsService::rememberAudioVideoSettingsForEachSession() {
    return readViewerFlag(
        rememberAudioVideoSettingsForEachSessionKey,
        "rememberAudioVideoSettingsForEachSessionKey is nil, hence default value is returned");
}

bool QuorvelSettingsService::microphoneEnabled() {
    return readViewerFlag(microphoneEnabledKey, "microphoneEnabledKey is nil, hence default value is returned");
}

bool QuorvelSettingsService::webcamEnabled() {
    return readViewerFlag(webcamEnabledKey, "webcamEnabledKey is nil, hence default value is returned");
}

std::string QuorvelSettingsService::lastActiveWebcamName() {
    return readViewerText(lastActiveWebcamNameKey, "lastActiveWebcamNameKey is nil, hence default value is returned")
        .value_or("");
}

std::shared_ptr<const viewer::ViewerDisplayResolution> QuorvelSettingsService::displayResolution() {
    const auto &fallback = viewer::ViewerDisplayResolution::AdaptiveDisplayResolution();
    std::optional<std::string> stored =
        readViewerText(displayResolutionKey, "displayResolutionKey is nil, hence default value is returned");
    if (!stored || platform::foundation::isEmptyOrWhitesapce(*stored)) {
        return fallback;
    }
    try {
        return std::make_shared<const viewer::ViewerDisplayResolution>(
            fJsonConverterService->deserialize<viewer::ViewerDisplayResolution>(*stored));
    } catch (const platform::core::Error &e) {
        logger.error("deserialize DisplayResolution failed: " + e.description());
        return fallback;
    }
}

std::string QuorvelSettingsService::displayStreamingMode() {
    return readViewerText(displayStreamingModeKey, "displayStreamingModeKey is nil, hence default value is returned")
        .value_or(std::string(defaultStreamingMode));
}

bool QuorvelSettingsService::keyboardOptionKeyAsAltKey() {
    return readViewerFlag(
        keyboardOptionKeyAsAltKeySettingKey,
        "keyboardOptionKeyAsAltKeySettingKey is nil, hence default value is returned");
}

bool QuorvelSettingsService::keyboardCommandKeyAsControlKey() {
    return readViewerFlag(
        keyboardCommandKeyAsControlKeySettingKey,
        "keyboardCommandKeyAsControlKeySettingKey is nil, hence default value is returned");
}

bool QuorvelSettingsService::storeViewerFlag(std::string_view baseKey, bool value, std::string_view nilKeyMessage) {
    std::optional<std::string> key = getViewerUserSettingKey(baseKey);
    if (!key) {
        logger.warning(nilKeyMessage);
        return false;
    }
    defaults_->setBool(*key, value);
    logger.info(*key + " set to " + flagText(value));
    return true;
}

bool QuorvelSettingsService::storeViewerText(
    std::string_view baseKey, const std::string &value, std::string_view nilKeyMessage) {
    std::optional<std::string> key = getViewerUserSettingKey(baseKey);
    if (!key) {
        logger.warning(nilKeyMessage);
        return false;
    }
    defaults_->setString(*key, value);
    logger.info(*key + " set to " + value);
    return true;
}

void QuorvelSettingsService::removeIfPresent(const std::string &key) {
    if (defaults_->contains(key)) {
        defaults_->remove(key);
    }
}

void QuorvelSettingsService::resetAudioVideoSettingsToDefault() {
    for (std::string_view baseKey : {microphoneEnabledKey, webcamEnabledKey, lastActiveWebcamNameKey}) {
        std::optional<std::string> key = getViewerUserSettingKey(baseKey);
        if (key) {
            removeIfPresent(*key);
            logger.info(*key + " removed from UserDefaults");
        }
    }
}

bool QuorvelSettingsService::setViewerSetting(const viewer::ViewerUserSetting &value) {
    using Case = viewer::ViewerUserSetting::Case;
    // Remembering off keeps the devices off and the webcam unnamed in the store, whatever the user picked.
    const bool remember = rememberAudioVideoSettingsForEachSession();
    switch (value.settingCase()) {
        case Case::rememberAVSettingsForEachSession: {
            std::optional<std::string> key = getViewerUserSettingKey(rememberAudioVideoSettingsForEachSessionKey);
            if (!key) {
                logger.warning("rememberUserSettingsForEachSessionKey is nil, hence value was not updated");
                return false;
            }
            defaults_->setBool(*key, value.flag());
            if (!value.flag()) {
                resetAudioVideoSettingsToDefault();
                logger.info(*key + " set to false, hence all related user settings' values are reset to default.");
            } else {
                logger.info(*key + " set to true.");
            }
            return true;
        }
        case Case::microphoneEnabled:
            return storeViewerFlag(
                microphoneEnabledKey,
                value.flag() && remember,
                "microphoneEnabledKey is nil, hence value was not updated");
        case Case::webcamEnabled:
            return storeViewerFlag(
                webcamEnabledKey, value.flag() && remember, "webcamEnabledKey is nil, hence value was not updated");
        case Case::lastActiveWebcamName:
            return storeViewerText(
                lastActiveWebcamNameKey,
                remember ? value.text() : std::string(),
                "lastActiveWebcamNameKey is nil, hence value was not updated");
        case Case::displayResolution: {
            std::string json;
            try {
                if (!value.resolution()) {
                    throw platform::foundation::JsonSerializationError::encodeFailed("no display resolution");
                }
                json = fJsonConverterService->serialize(*value.resolution());
            } catch (const platform::core::Error &e) {
                logger.error("serialize DisplayResolution failed: " + e.description());
                return false;
            }
            return storeViewerText(
                displayResolutionKey, json, "displayResolutionKey is nil, hence value was not updated");
        }
        case Case::displayStreamingMode:
            return storeViewerText(
                displayStreamingModeKey, value.text(), "displayStreamingModeKey is nil, hence value was not updated");
        case Case::keyboardOptionKeyAsAltKey:
            return storeViewerFlag(
                keyboardOptionKeyAsAltKeySettingKey,
                value.flag(),
                "keyboardOptionKeyAsAltKeySettingKey is nil, hence value was not updated");
        case Case::keyboardCommandKeyAsControlKey:
            return storeViewerFlag(
                keyboardCommandKeyAsControlKeySettingKey,
                value.flag(),
                "keyboardCommandKeyAsControlKeySettingKey is nil, hence value was not updated");
    }
    return false;
}

} // namespace services
