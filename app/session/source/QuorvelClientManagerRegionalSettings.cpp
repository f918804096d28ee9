// QuorvelClientManager: the applications the instance announces, the interface language and the regional settings.

#include "app/session/QuorvelClientManager.h"

#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/IApplicationMenuManager.h"
#include "app/interfaces/ITarnikViewerOrchestrator.h"
#include "app/interfaces/IUIUtility.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/interfaces/TranslationMessages.h"
#include "app/windows/IQuorvelClientWindowManager.h"

#include "services/IKalvorPortalApiGatewayFactory.h"
#include "services/ILanguageService.h"

#include "viewer/TarnikViewer.h"

#include "protocols/JobItem.h"

#include "platform/async/Spawn.h"
#include "platform/async/ThreadPool.h"
#include "platform/core/CallbackGuard.h"

#include <map>

namespace app {

using platform::async::Task;

namespace {

// These three names mark the entries in both directions: portalForm writes them and
// getCurrentRegionalSettings recognises entries by them. An input method travels under LANGUAGE.
constexpr std::string_view kLocale = "LOCALE";
constexpr std::string_view kTimeZone = "TIME_ZONE";
constexpr std::string_view kLanguage = "LANGUAGE";
// The display texts used when a stored value has no entry in the supported lists.
constexpr std::string_view kUnknownLocale = "English (United States)";
constexpr std::string_view kUnknownTimeZone = "(UTC) Coordinated Universal Time";
constexpr std::string_view kUnknownInputMethod = "None";

using Dictionary = std::optional<std::map<std::string, std::string>>;

// Keeps the map's order, which is sorted by identifier and not by text. Equal texts are kept, so
// the result has as many elements as the dictionary.
std::vector<std::string> displayTexts(const std::map<std::string, std::string> &dictionary) {
    std::vector<std::string> texts;
    texts.reserve(dictionary.size());
    for (const auto &[identifier, text] : dictionary) {
        texts.push_back(text);
    }
    return texts;
}

// The identifier of the first entry whose display text is |text|; empty when there is none.
std::string identifierOf(const Dictionary &dictionary, const std::string &text) {
    if (dictionary) {
        // A linear search, as the map is keyed the other way round. When two identifiers share a
        // text, the one that sorts first wins: with a1 and a2 both shown as X, X gives a1.
        for (const auto &[identifier, display] : *dictionary) {
            if (display == text) {
                return identifier;
            }
        }
    }
    return {};
}

// Written in the one order the portal is given them in.
std::vector<services::RegionalSettingModel>
portalForm(const std::string &timezone, const std::string &locale, const std::string &inputMethod) {
    // The parameters come as time zone, locale, input method, while makeRegionalSettings takes the
    // locale first. All are plain strings, so the compiler would not notice a swap.
    return {
        services::RegionalSettingModel(std::string(kTimeZone), timezone),
        services::RegionalSettingModel(std::string(kLocale), locale),
        services::RegionalSettingModel(std::string(kLanguage), inputMethod),
    };
}

} // namespace

// The context is updated before the notification appears. The number shown is that of this
// announcement, not the total in the session.
void QuorvelClientManager::onApplicationsAdded(const std::vector<platform::datachannel::Application> &applications) {
    currentUserContext->addDynamicApplications(applications);
    currentViewer()->showInfoNotification(
        "Applications added",
        std::to_string(applications.size()) + " new applications are added to your session.",
        std::string(protocols::JobItem::JobIconType_Info));
}

// The notification names no application and has the same text as the one for a cleared list.
void QuorvelClientManager::onApplicationsRemoved(const std::vector<std::string> &applicationIds) {
    currentUserContext->removeDynamicApps(applicationIds);
    currentViewer()->showInfoNotification(
        "Applications updated",
        "Available applications have been updated.",
        std::string(protocols::JobItem::JobIconType_Warning));
}

void QuorvelClientManager::onApplicationsCleared() {
    currentUserContext->clearDynamicApps();
    currentViewer()->showInfoNotification(
        "Applications updated",
        "Available applications have been updated.",
        std::string(protocols::JobItem::JobIconType_Warning));
}

void QuorvelClientManager::showUserpoolRefreshFailedNotification() {
    currentViewer()->showInfoNotification(
        TranslationLabels::localizedString("UserpoolRefreshFailedAlertTitle", "UserpoolRefreshFailedAlertTitle"),
        TranslationMessages::localizedString("UserpoolRefreshTokenFailedMessage", "UserpoolRefreshTokenFailedMessage"),
        std::string(protocols::JobItem::JobIconType_Warning));
}

// The names are display names: the target is looked up to get its code, while the old one serves
// only the log. An unknown name leaves everything as it was.
void QuorvelClientManager::changeLanguage(const std::string &from, const std::string &to) {
    logger.debug("Request change language from " + from + " to " + to);
    auto language = langaugeService->getLanguageByName(to);
    if (!language) {
        return;
    }
    const std::string code = language->code();
    // Menus and windows are redrawn only after the new language has been taken on; a refusal ends
    // here, before anything is drawn.
    if (!uiUtility->setCurrentLanguage(code)) {
        return;
    }
    logger.info("Language changed from " + from + " to " + to);
    _applicationMenuManager->renderMenus();
    _quorvelClientWindowManager->refreshLocalization(code);
}

// Keeps what the instance reported and decides whether the user may choose regional settings. The
// choice is open only when the report succeeded and the session is not a builder session.
void QuorvelClientManager::updateSupportedRegionalSettings(
    const platform::datachannel::GetSupportedRegionalSettingsMessage &supportedRegionalSettings) {
    // A failed report is stored too, so the readers below check for missing lists themselves.
    currentUserContext->setSupportedRegionalSettings(supportedRegionalSettings);
    if (!supportedRegionalSettings.success) {
        logger.info(
            "Failed to get supported Regional settings for this instance, disabling user selection in settings");
        currentViewer()->updateRegionalSettingsEnabled(false);
    } else {
        currentViewer()->updateRegionalSettingsEnabled(!currentUserContext->isBuilderSession());
    }
    // Needed after both outcomes, since either may change what the menus offer.
    _applicationMenuManager->renderMenus();
}

// All or nothing: if one of the three lists is missing, the result is empty even when the other
// two are there.
viewer::ViewerRegionalSettingsMetadata QuorvelClientManager::getSupportedRegionalSettings() {
    const auto supported = currentUserContext->supportedRegionalSettings();
    if (!supported || !supported->locales || !supported->timezones || !supported->inputMethods) {
        logger.warning("CurrentContext supported regional settings is empty");
        return {};
    }
    // Only the display texts go out, in the order locales, time zones, input methods.
    // makeRegionalSettings finds the identifier for a text again.
    return {
        displayTexts(*supported->locales), displayTexts(*supported->timezones), displayTexts(*supported->inputMethods)};
}

// Joins the session's stored identifiers with the supported lists to get pairs of identifier and
// display text. If the stored LOCALE is x1 and the list maps x1 to Some Locale, the pair is x1 and
// Some Locale; if x1 is not listed, the identifier stays and the text becomes the unknown one.
viewer::ViewerRegionalSettings QuorvelClientManager::getCurrentRegionalSettings() {
    const auto supported = currentUserContext->supportedRegionalSettings();
    if (!supported) {
        logger.warning("CurrentContext Supported regional settings is empty");
        return {};
    }
    const auto session = currentUserContext->userSession();
    if (!session || !session->regionalSettings) {
        logger.warning("CurrentContext Regional settings is empty!");
        return {};
    }
    viewer::ViewerRegionalSettings current;
    // An empty list is a valid state and gives empty settings without the warning that a missing
    // list causes.
    if (session->regionalSettings->empty()) {
        return current;
    }
    logger.debug("getting current regional settings values");
    // Entries may come in any order. Those without a name or with an unfamiliar one are skipped, a
    // setting that is not mentioned keeps its default pair, and of two entries with the same name
    // the later one wins.
    for (const auto &entry : *session->regionalSettings) {
        if (!entry.regionalSettingName) {
            continue;
        }
        const std::string &name = *entry.regionalSettingName;
        // Points into supported, which therefore has to stay in scope for the whole loop. Each
        // branch sets all three variables together, so a new setting needs all of them.
        const Dictionary *dictionary = nullptr;
        std::string_view unknown;
        viewer::RegionalSettingKeyValue *pair = nullptr;
        if (name == kLocale) {
            dictionary = &supported->locales;
            unknown = kUnknownLocale;
            pair = &current.locale;
        } else if (name == kTimeZone) {
            dictionary = &supported->timezones;
            unknown = kUnknownTimeZone;
            pair = &current.timezone;
        } else if (name == kLanguage) {
            dictionary = &supported->inputMethods;
            unknown = kUnknownInputMethod;
            pair = &current.inputMethod;
        } else {
            continue;
        }
        // A missing value is looked up as the unknown display text, as a stored identifier would be.
        const std::string lookedUp = entry.regionalSettingValue.value_or(std::string(unknown));
        // Starts as the unknown text and is replaced only by a match.
        std::string display(unknown);
        // A single list may be missing from the report. Unlike getSupportedRegionalSettings, this
        // costs only the lookup for that one setting.
        if (*dictionary) {
            if (auto found = (*dictionary)->find(lookedUp); found != (*dictionary)->end()) {
                display = found->second;
            }
        }
        *pair = {entry.regionalSettingValue.value_or(name), display};
    }
    return current;
}

// The way back from display texts to pairs. A text that is not in its list, or a context without
// supported settings, gives an empty key beside the unchanged text, and
// persistRegionalSettingsAsync sends the keys.
viewer::ViewerRegionalSettings QuorvelClientManager::makeRegionalSettings(
    const std::string &locale, const std::string &timezone, const std::string &inputMethod) {
    const auto supported = currentUserContext->supportedRegionalSettings();
    // An empty dictionary for the case without supported settings: identifierOf then finds
    // nothing, and no null has to be followed.
    const Dictionary none;
    return {
        {identifierOf(supported ? supported->locales : none, locale), locale},
        {identifierOf(supported ? supported->timezones : none, timezone), timezone},
        {identifierOf(supported ? supported->inputMethods : none, inputMethod), inputMethod},
    };
}

// Takes over what the instance reports as in effect, in the session's local copy only; nothing is
// sent to the portal. All three values must be present, because the stored list is replaced as a
// whole.
void QuorvelClientManager::setEffectiveRegionalSettingsToCurrentRegionalSettings(
    const std::optional<platform::datachannel::RegionalSettings> &regionalSettings) {
    if (!regionalSettings || !regionalSettings->timezone || !regionalSettings->locale ||
        !regionalSettings->inputMethod) {
        logger.debug("Failed to set effective regional settings to current regional settings.");
        return;
    }
    (void)currentUserContext->replaceUserSessionRegionalSettings(
        portalForm(*regionalSettings->timezone, *regionalSettings->locale, *regionalSettings->inputMethod));
}

// Sends the chosen settings to the portal and, once accepted, stores them in the session. The
// coroutine is done when the request has been spawned, so its completion does not tell whether the
// settings were saved; the log does.
Task<void> QuorvelClientManager::persistRegionalSettingsAsync(viewer::ViewerRegionalSettings regionalSettings) {
    auto apiEndpoint = currentUserContext->getApiEndpoint();
    auto csrfToken = currentUserContext->getCsrfToken();
    if (!apiEndpoint || !csrfToken) {
        logger.error("Invalid endpoint or csrf token. Skipped making api call");
        co_return;
    }
    auto gateway = kalvorPortalGatewayFactory->create(
        services::GatewaySettingsEntity(*apiEndpoint, *csrfToken, currentUserContext->getCookies()));
    // Only the keys are sent, since the display texts are for the user interface.
    services::RegionalSettingsRequest request(
        portalForm(regionalSettings.timezone.key, regionalSettings.locale.key, regionalSettings.inputMethod.key));
    platform::async::spawn(
        platform::async::ThreadPool::shared(),
        [self = shared_from_this(), gateway, request]() -> Task<void> {
            std::exception_ptr failure;
            try {
                (void)co_await gateway->setPersistedRegionalSettingsAsync(request);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                self->logger.error(
                    "setPersistedRegionalSettingsAsync failed: " + platform::core::describeFailure(failure));
                co_return;
            }
            // The session's copy is replaced only after the portal has accepted the very same
            // list, so a failed call leaves the old settings in place.
            self->logger.info("setPersistedRegionalSettingsAsync succeeded.");
            (void)self->currentUserContext->replaceUserSessionRegionalSettings(request.regionalSettings);
        },
        logger);
}

} // namespace app
