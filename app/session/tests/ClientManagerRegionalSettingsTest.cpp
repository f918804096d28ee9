// The applications the instance announces, the interface language and the three forms of the regional settings.

#include "support/ClientManagerFixture.h"

#include "protocols/JobItem.h"

#include "platform/foundation/JsonCoding.h"

namespace {

using namespace app;
using namespace app::testsupport;
using platform::datachannel::GetSupportedRegionalSettingsMessage;
using platform::logging::Level;
using services::RegionalSettingModel;

const std::string kInfo(protocols::JobItem::JobIconType_Info);
const std::string kWarning(protocols::JobItem::JobIconType_Warning);

std::string text(const viewer::ViewerRegionalSettings &s) {
    return s.locale.key + ":" + s.locale.value + " | " + s.timezone.key + ":" + s.timezone.value + " | " +
           s.inputMethod.key + ":" + s.inputMethod.value;
}

std::string text(const std::optional<std::vector<RegionalSettingModel>> &list) {
    if (!list) {
        return "none";
    }
    std::string out;
    for (const auto &m : *list) {
        out += (out.empty() ? "" : ", ") + m.regionalSettingName.value_or("-") + "=" +
               m.regionalSettingValue.value_or("-");
    }
    return out;
}

GetSupportedRegionalSettingsMessage supported(bool success = true) {
    GetSupportedRegionalSettingsMessage m;
    m.success = success;
    m.locales = std::map<std::string, std::string>{{"de_DE", "Deutsch (Deutschland)"}, {"en_US", "English (US)"}};
    m.timezones = std::map<std::string, std::string>{{"Europe/Berlin", "(UTC+01:00) Berlin"}, {"UTC", "(UTC) UTC"}};
    m.inputMethods = std::map<std::string, std::string>{{"de-DE", "German keyboard"}, {"en-US", "US keyboard"}};
    return m;
}

RegionalSettingModel entry(std::optional<std::string> name, std::optional<std::string> value) {
    RegionalSettingModel m;
    m.regionalSettingName = std::move(name);
    m.regionalSettingValue = std::move(value);
    return m;
}

TEST_F(ClientManagerTest, AnnouncedApplicationsChangeTheListAndTellTheUser) {
    const std::vector<platform::datachannel::Application> three = {
        {"a1", "One", {}}, {"a2", "Two", {}}, {"a3", {}, {}}};
    manager->onApplicationsAdded(three);
    EXPECT_EQ(context->dynamicApps().size(), 3u);
    manager->onApplicationsAdded({});
    manager->onApplicationsRemoved({"a1"});
    EXPECT_EQ(context->dynamicApps().size(), 2u);
    manager->onApplicationsCleared();
    EXPECT_TRUE(context->dynamicApps().empty());
    manager->showUserpoolRefreshFailedNotification();
    EXPECT_EQ(
        calls->calls(),
        (std::vector<std::string>{
            "viewer.showInfoNotification(Applications added, 3 new applications are added to your session., " + kInfo +
                ")",
            "viewer.showInfoNotification(Applications added, 0 new applications are added to your session., " + kInfo +
                ")",
            "viewer.showInfoNotification(Applications updated, Available applications have been updated., " + kWarning +
                ")",
            "viewer.showInfoNotification(Applications updated, Available applications have been updated., " + kWarning +
                ")",
            "viewer.showInfoNotification(Sign-in expired, Your sign-in could not be renewed. Sign in again., " +
                kWarning + ")",
        }));
}

TEST_F(ClientManagerTest, LanguageNamesMatchWhateverTheirCaseAndSurroundingBlanks) {
    struct Case {
        const char *to;
        const char *wantCode; // nullptr: the language stays
    };
    const Case cases[] = {{"Klingon", nullptr}, {"", nullptr}, {" french\n", "fr"}, {"ENGLISH", "en"}};
    std::string stored = "en";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.to);
        calls->clear();
        manager->changeLanguage("English", c.to);
        std::vector<std::string> want;
        if (c.wantCode) {
            stored = c.wantCode;
            want = {"menus.renderMenus()", "windows.refreshLocalization(" + stored + ")"};
        }
        EXPECT_EQ(calls->calls(), want);
        EXPECT_EQ(UIUtility([](const auto &) { return false; }).getCurrentLanguage(), stored);
        EXPECT_TRUE(
            log->records->contains(Level::debug, std::string("Request change language from English to ") + c.to));
        EXPECT_EQ(
            log->records->contains(Level::info, std::string("Language changed from English to ") + c.to),
            c.wantCode != nullptr);
    }
}

TEST_F(ClientManagerTest, SupportedValuesAreKeptAndDecideWhetherTheUserMayChoose) {
    struct Case {
        const char *name;
        bool success;
        std::optional<bool> imageBuilder;
        bool wantEnabled;
    };
    const Case cases[] = {
        {"a failed answer", false, std::nullopt, false},
        {"an answer", true, std::nullopt, true},
        {"an answer in an image builder", true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto request = streamingRequest();
        request.IsImageBuilder = c.imageBuilder;
        configureContext(request);
        calls->clear();
        manager->updateSupportedRegionalSettings(supported(c.success));
        EXPECT_EQ(
            calls->calls(),
            (std::vector<std::string>{
                "viewer.updateRegionalSettingsEnabled(" + boolText(c.wantEnabled) + ")", "menus.renderMenus()"}));
        ASSERT_TRUE(context->supportedRegionalSettings());
        EXPECT_EQ(context->supportedRegionalSettings()->success, c.success) << "kept either way";
    }
    EXPECT_TRUE(log->records->contains(
        Level::info,
        "Failed to get supported Regional settings for this instance, disabling user selection in settings"));
}

TEST_F(ClientManagerTest, RegionalSettingsConvertBetweenThePortalTheViewerAndTheInstance) {
    // The viewer's choice lists: the display texts in the dictionaries' order, or nothing without all three.
    auto metadata = manager->getSupportedRegionalSettings();
    EXPECT_TRUE(metadata.locales.empty() && metadata.timezones.empty() && metadata.inputMethods.empty());
    auto partial = supported();
    partial.inputMethods.reset();
    context->setSupportedRegionalSettings(partial);
    EXPECT_TRUE(manager->getSupportedRegionalSettings().locales.empty());
    EXPECT_TRUE(log->records->contains(Level::warning, "CurrentContext supported regional settings is empty"));
    context->setSupportedRegionalSettings(supported());
    metadata = manager->getSupportedRegionalSettings();
    EXPECT_EQ(metadata.locales, (std::vector<std::string>{"Deutsch (Deutschland)", "English (US)"}));
    EXPECT_EQ(metadata.timezones, (std::vector<std::string>{"(UTC+01:00) Berlin", "(UTC) UTC"}));
    EXPECT_EQ(metadata.inputMethods, (std::vector<std::string>{"German keyboard", "US keyboard"}));

    // The stored values, as the viewer shows them.
    auto withNone = supported();
    withNone.inputMethods->emplace("None", "No input method");
    struct Case {
        const char *name;
        std::optional<GetSupportedRegionalSettingsMessage> supported;
        bool session;
        std::optional<std::vector<RegionalSettingModel>> stored;
        const char *want;
        const char *wantWarning; // nullptr: none
    };
    const std::vector<Case> cases = {
        {"no supported values",
         std::nullopt,
         true,
         std::vector<RegionalSettingModel>{},
         ": | : | :",
         "CurrentContext Supported regional settings is empty"},
        {"no user session",
         supported(),
         false,
         std::nullopt,
         ": | : | :",
         "CurrentContext Regional settings is empty!"},
        {"no stored list", supported(), true, std::nullopt, ": | : | :", "CurrentContext Regional settings is empty!"},
        {"an empty list", supported(), true, std::vector<RegionalSettingModel>{}, ": | : | :", nullptr},
        {"known values",
         supported(),
         true,
         std::vector<RegionalSettingModel>{
             entry("LANGUAGE", "en-US"), entry("LOCALE", "de_DE"), entry("TIME_ZONE", "UTC")},
         "de_DE:Deutsch (Deutschland) | UTC:(UTC) UTC | en-US:US keyboard",
         nullptr},
        {"unknown, missing, repeated and foreign entries",
         supported(),
         true,
         std::vector<RegionalSettingModel>{
             entry("LOCALE", "xx_XX"),
             entry("TIME_ZONE", "UTC"),
             entry("TIME_ZONE", "Europe/Berlin"),
             entry("LANGUAGE", std::nullopt),
             entry(std::nullopt, "de_DE"),
             entry("CURRENCY", "EUR")},
         "xx_XX:English (United States) | Europe/Berlin:(UTC+01:00) Berlin | LANGUAGE:None",
         nullptr},
        {"a missing input method the instance knows as None",
         withNone,
         true,
         std::vector<RegionalSettingModel>{entry("LANGUAGE", std::nullopt)},
         ": | : | LANGUAGE:No input method",
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        context->resetSession();
        context->setSupportedRegionalSettings(c.supported);
        if (c.session) {
            openSession(c.stored);
        }
        const auto before = log->records->entries().size();
        EXPECT_EQ(text(manager->getCurrentRegionalSettings()), c.want);
        const auto entries = log->records->entries();
        int warnings = 0;
        for (auto i = before; i < entries.size(); ++i) {
            if (entries[i].level == Level::warning) {
                ++warnings;
                EXPECT_EQ(entries[i].message, c.wantWarning ? c.wantWarning : "");
            }
        }
        EXPECT_EQ(warnings, c.wantWarning ? 1 : 0);
    }

    // The viewer's choice, as identifiers.
    context->setSupportedRegionalSettings(supported());
    EXPECT_EQ(
        text(manager->makeRegionalSettings("English (US)", "(UTC+01:00) Berlin", "Klingon keyboard")),
        "en_US:English (US) | Europe/Berlin:(UTC+01:00) Berlin | :Klingon keyboard");
    context->setSupportedRegionalSettings(std::nullopt);
    EXPECT_EQ(
        text(manager->makeRegionalSettings("English (US)", "(UTC) UTC", "US keyboard")),
        ":English (US) | :(UTC) UTC | :US keyboard");

    // The instance's settings in effect replace the stored list only when complete.
    context->resetSession();
    openSession(std::vector<RegionalSettingModel>{entry("LOCALE", "de_DE")});
    platform::datachannel::RegionalSettings effective{"en_US", "UTC", std::nullopt};
    manager->setEffectiveRegionalSettingsToCurrentRegionalSettings(effective);
    EXPECT_EQ(text(context->userSession()->regionalSettings), "LOCALE=de_DE");
    EXPECT_TRUE(log->records->contains(
        Level::debug, "Failed to set effective regional settings to current regional settings."));
    effective.inputMethod = "en-US";
    manager->setEffectiveRegionalSettingsToCurrentRegionalSettings(effective);
    EXPECT_EQ(text(context->userSession()->regionalSettings), "TIME_ZONE=UTC, LOCALE=en_US, LANGUAGE=en-US");
}

TEST_F(ClientManagerTest, PersistingSendsTheIdentifiersToThePortalAndKeepsThemOnSuccess) {
    const viewer::ViewerRegionalSettings chosen{
        {"de_DE", "Deutsch (Deutschland)"}, {"Europe/Berlin", "(UTC+01:00) Berlin"}, {"de-DE", "German keyboard"}};

    // Without the portal's credentials nothing is sent.
    platform::async::syncWait(manager->persistRegionalSettingsAsync(chosen));
    EXPECT_TRUE(log->records->contains(Level::error, "Invalid endpoint or csrf token. Skipped making api call"));
    EXPECT_TRUE(simulator().requests().empty());

    configureContext();
    openSession(std::vector<RegionalSettingModel>{entry("LOCALE", "en_US")});
    context->setSupportedRegionalSettings(supported());
    platform::async::syncWait(manager->persistRegionalSettingsAsync(chosen));
    ASSERT_TRUE(log->waitFor(Level::info, "setPersistedRegionalSettingsAsync succeeded."));
    const auto requests = simulator().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(*requests[0].find("method")->ifString(), "POST");
    EXPECT_EQ(*requests[0].find("path")->ifString(), "/api/enduser/regionalSettings");
    EXPECT_EQ(
        platform::foundation::writeJson(platform::foundation::readJson(*requests[0].find("body")->ifString())),
        R"({"regionalSettings":[{"regionalSettingName":"TIME_ZONE","regionalSettingValue":"Europe/Berlin"},)"
        R"({"regionalSettingName":"LOCALE","regionalSettingValue":"de_DE"},)"
        R"({"regionalSettingName":"LANGUAGE","regionalSettingValue":"de-DE"}]})");
    EXPECT_EQ(
        text(manager->getCurrentRegionalSettings()),
        "de_DE:Deutsch (Deutschland) | Europe/Berlin:(UTC+01:00) Berlin | de-DE:German keyboard");

    // A refusal keeps the stored list.
    simulator().script("POST", "/api/enduser/regionalSettings", R"([{"status": 500, "json": {"message": "down"}}])");
    platform::async::syncWait(manager->persistRegionalSettingsAsync(
        {{"en_US", "English (US)"}, {"UTC", "(UTC) UTC"}, {"en-US", "US keyboard"}}));
    ASSERT_TRUE(log->waitForPrefix(Level::error, "setPersistedRegionalSettingsAsync failed: "));
    EXPECT_EQ(text(context->userSession()->regionalSettings), "TIME_ZONE=Europe/Berlin, LOCALE=de_DE, LANGUAGE=de-DE");

    // A session reset while the portal answers stays reset.
    simulator().script("POST", "/api/enduser/regionalSettings", R"([{"delayMs": 500, "json": {}}])");
    platform::async::syncWait(manager->persistRegionalSettingsAsync(chosen));
    context->resetSession();
    ASSERT_TRUE(log->waitFor(Level::info, "setPersistedRegionalSettingsAsync succeeded.", 2));
    EXPECT_FALSE(context->userSession());
}

} // namespace
