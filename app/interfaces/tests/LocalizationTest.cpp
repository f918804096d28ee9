/*
 * Checks the translated texts of the application and what is built on them: error descriptions,
 * the view model for portal errors and the helpers that open URLs. Lookups depend on two pieces of
 * shared state, the main bundle whose folders hold the tables and the language code stored in the
 * user defaults. The fixture sets the bundle before a test and clears it afterwards, and tests
 * change either one to reach the fallbacks. Expected texts are written out, so a change to the
 * English or French resources can need a change here.
 */
#include "app/interfaces/ApplicationError.h"
#include "app/interfaces/LocalizationUtility.h"
#include "app/interfaces/NavigationError.h"
#include "app/interfaces/PortalErrorMapping.h"
#include "app/interfaces/TranslationErrorMessages.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/interfaces/TranslationMessages.h"
#include "app/interfaces/UIUtility.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/JsonCoding.h"
#include "platform/foundation/UserDefaults.h"

#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

namespace app::localizationtest {

using platform::foundation::Bundle;
using platform::foundation::UserDefaults;

// A temporary home and the application's real resources as the main bundle's.
class LocalizationTest : public ::testing::Test {
protected:
    // Runs after the home member is constructed, so the settings already belong to the temporary
    // home when the bundle is set.
    void SetUp() override { useResources(QUORVEL_APP_RESOURCES); }
    // The main bundle is process-wide; clearing it keeps a later test from reading this one's
    // resources.
    void TearDown() override { Bundle::setMain(nullptr); }

    // Replaces the whole main bundle, so a test can call it again in mid-course to change to
    // another resource folder.
    static void useResources(const std::filesystem::path &folder) {
        Bundle::setMain(
            std::make_shared<Bundle>(Bundle::Info{{"CFBundleIdentifier", "com.quorvel.client.tests"}}, folder));
    }
    // Writes the setting directly, past setSystemLanguageCode, so that codes without a table, such
    // as de, reach the lookup just as they are stored.
    static void storeLanguage(const std::string &code) { UserDefaults::standard()->setString("i18n_language", code); }

    ::testsupport::TempHome home;
};

TEST_F(LocalizationTest, WithoutAStoredLanguageTheEnglishTablesAreUsed) {
    // The stored code is absent, while UIUtility below answers "en": the fallback to English is
    // not written back as a setting.
    EXPECT_FALSE(LocalizationUtility::getSystemLanguageCode());
    EXPECT_EQ(UIUtility([](const auto &) { return true; }).getCurrentLanguage(), "en");
    EXPECT_EQ(TranslationLabels::localizedString("ClientOption", "x"), "Client options");
    EXPECT_EQ(
        TranslationErrorMessages::localizedString("UnexpectedErrorOccured", "x"), "An unexpected error occurred.");
}

TEST_F(LocalizationTest, SwitchingTheStoredLanguageSwitchesTheTables) {
    EXPECT_EQ(TranslationLabels::localizedString("Cancel", "Cancel"), "Cancel");
    // googletest allows one capture of standard output at a time, so each capture is ended before
    // the next one starts.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(LocalizationUtility::setSystemLanguageCode("fr"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Langauge changed successfully changed to fr\n");
    EXPECT_EQ(TranslationLabels::localizedString("Cancel", "Cancel"), "Annuler");
    EXPECT_EQ(TranslationMessages::localizedString("RememberStartURL", "RememberStartURL"), "Mémoriser cette URL");
    EXPECT_EQ(UserDefaults::standard()->string("i18n_language"), "fr") << "stored in the settings file";

    UIUtility ui([](const auto &) { return true; });
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ui.setCurrentLanguage("en"));
    (void)testing::internal::GetCapturedStdout();
    // Read back through the same object that changed it, while the lookup below shows that the
    // tables follow as well.
    EXPECT_EQ(ui.getCurrentLanguage(), "en");
    EXPECT_EQ(TranslationLabels::localizedString("Cancel", "Cancel"), "Cancel");
}

// A lookup gives the default when the key or the language's folder is missing, and also when the
// translation is just the key itself. The last case shows that rule: "Windows" is translated as
// "Windows", so the caller gets "Default".
TEST_F(LocalizationTest, LookupsFallBackToTheDefault) {
    struct Case {
        const char *name;
        const char *language;
        const char *key;
        const char *defaultValue;
        const char *want;
    };
    // For the code with a path in it, wanting "Cancel" and not "Annuler" shows that the French
    // table was not reached by that way.
    const Case cases[] = {
        {"missing key", "en", "NoSuchKey", "NoSuchKey", "NoSuchKey"},
        {"missing key, English default", "en", "NoSuchKey", "Some text", "Some text"},
        {"language without a folder", "de", "Cancel", "Cancel", "Cancel"},
        {"language without a folder, English default",
         "de",
         "ReserveInstanceErrorTitleMessage",
         "Default title",
         "Default title"},
        {"a code that tries to leave the bundle", "../fr.lproj", "Cancel", "Cancel", "Cancel"},
        {"a translation equal to the key", "en", "Windows", "Default", "Default"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        storeLanguage(c.language);
        EXPECT_EQ(TranslationLabels::localizedString(c.key, c.defaultValue), c.want);
    }
}

// Walks the enum values from 0 to count - 1 and looks each raw value up in both languages' files.
// It reads the JSON itself, because a normal lookup would hide a missing entry behind its default.
TEST_F(LocalizationTest, EveryKeyIsInTheEnglishAndFrenchTables) {
    // The first argument only carries the key type; its value is not used, so any case of the enum
    // would do.
    auto check = [](auto keyType, const char *table) {
        using Keys = decltype(keyType);
        for (const char *language : {"en", "fr"}) {
            auto folder = platform::foundation::Bundle::atPath(
                std::filesystem::path(QUORVEL_APP_RESOURCES) / (std::string(language) + ".lproj"));
            // An ASSERT inside a lambda leaves the lambda alone: the other tables are still
            // checked after a missing folder.
            ASSERT_NE(folder, nullptr) << language;
            auto entries = platform::foundation::readJson(folder->contentsOfResource(table, "json"));
            for (std::size_t i = 0; i < Keys::count; ++i) {
                // The cast relies on the cases being numbered without gaps from 0, as count is
                // used as their upper end.
                auto key = Keys(static_cast<typename Keys::Case>(i)).rawValue();
                const auto *entry = entries.find(key);
                // An entry must exist, be a string and not be empty; a number or an empty text
                // counts as lacking.
                EXPECT_TRUE(entry != nullptr && entry->ifString() != nullptr && !entry->ifString()->empty())
                    << language << "/" << table << " lacks " << key;
            }
        }
    };
    check(TranslationLabels(TranslationLabels::Ok), "LocalizableLabels");
    check(TranslationMessages(TranslationMessages::EnterApplicationUrlToConnect), "LocalizableMessages");
    check(TranslationErrorMessages(TranslationErrorMessages::InvalidApplicationStartUrl), "LocalizableErrorMessages");
}

TEST(TranslationKeys, RawValuesAreTheCaseNamesMatchedExactly) {
    EXPECT_EQ(TranslationLabels(TranslationLabels::UserSettings_AudioVideo).rawValue(), "UserSettings_AudioVideo");
    EXPECT_EQ(
        TranslationLabels::fromRawValue("RelativeMouseModeUnavailableTitle"),
        TranslationLabels(TranslationLabels::RelativeMouseModeUnavailableTitle));
    // Matching is by exact case: the enum has Ok, so "ok" finds nothing.
    EXPECT_EQ(TranslationLabels::fromRawValue("ok"), std::nullopt);
    EXPECT_EQ(TranslationErrorMessages::fromRawValue("KalvorPortalLaunchUserSessionApi_404"), std::nullopt)
        << "built at run time, not a case";
    // Cases are numbered from 0, so 16 is the last of the 17 counted below. Adding a case means
    // changing these numbers as well as both languages' tables.
    EXPECT_EQ(static_cast<int>(TranslationErrorMessages::SessionEvictionError), 16);
    EXPECT_EQ(TranslationLabels::count, 100u);
    EXPECT_EQ(TranslationMessages::count, 24u);
    EXPECT_EQ(TranslationErrorMessages::count, 17u);
}

TEST_F(LocalizationTest, ApplicationAndNavigationErrorsDescribeThemselves) {
    EXPECT_EQ(
        ApplicationError::error(TranslationErrorMessages::UnexpectedErrorOccured).description(),
        "An unexpected error occurred.");
    // The detail given to validation follows the translated text on a line of its own.
    EXPECT_EQ(
        ApplicationError::validation(TranslationErrorMessages::UnexpectedValidationErrorOccured, "region")
            .description(),
        "An unexpected validation error occurred.\nregion");
    storeLanguage("de");
    EXPECT_EQ(
        ApplicationError::error(TranslationErrorMessages::UnknownErrorOccured).description(), "UnknownErrorOccured");
    // These texts come without the tables, as the stored language is still de here. An empty route
    // leaves two spaces in the sentence, since it is inserted as it is.
    EXPECT_EQ(NavigationError::invalidRoute("").description(), "Navigation route  is invalid");
    EXPECT_EQ(NavigationError::notRegisteredRoute("/x").description(), "No registered navigation route found for: /x");
    EXPECT_EQ(NavigationError::nullReference("page is nil").description(), "page is nil");
}

// The mapping picks its text by status and operation. For launchUserSession, 404 and 500 show the
// server's message when there is one; 429 has a fixed text, and 503 takes the text for 500, both
// ignoring the message. Without a status, with status 0 or with another operation the generic
// error appears.
TEST_F(LocalizationTest, PortalErrorMapping) {
    const std::string reserveTitle = "Failed to reserve a session";
    const std::string text500 = "The session could not be launched because of a service error. Try again later.";
    const std::string text404 = "The requested stack or application was not found.";
    struct Case {
        const char *name;
        std::optional<int> status;
        std::optional<std::string> method;
        std::optional<std::string> message;
        std::string title;
        std::string description;
    };
    // Two rows mark the edges of "has a message": an empty string for 404 and an absent one for
    // 500 both lead to the translated text.
    const Case cases[] = {
        {"500 with the server's message",
         500,
         "launchUserSession",
         "Capacity exceeded",
         reserveTitle,
         "Capacity exceeded"},
        {"404 with the server's message", 404, "launchUserSession", "No such stack", reserveTitle, "No such stack"},
        {"404 with an empty message", 404, "launchUserSession", "", reserveTitle, text404},
        {"500 without a message", 500, "launchUserSession", std::nullopt, reserveTitle, text500},
        {"503 has no text of its own", 503, "launchUserSession", "ignored", reserveTitle, text500},
        {"429 has its own text",
         429,
         "launchUserSession",
         "ignored",
         reserveTitle,
         "Too many session requests. Wait a moment and try again."},
        {"status 0", 0, "launchUserSession", "m", "Application error", "An unexpected error occurred."},
        {"no status", std::nullopt, "launchUserSession", "m", "Application error", "An unexpected error occurred."},
        {"another operation", 500, "getSessions", "m", "Application error", "An unexpected error occurred."},
        {"operation name differs in case",
         500,
         "LaunchUserSession",
         "m",
         "Application error",
         "An unexpected error occurred."},
        {"no operation", 500, std::nullopt, "m", "Application error", "An unexpected error occurred."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto model = portalErrorViewModel(c.status, c.method, c.message);
        // Stops the test before the pointer is used below.
        ASSERT_TRUE(model);
        EXPECT_EQ(model->errorTitle, c.title);
        EXPECT_EQ(model->errorDescription, c.description);
        EXPECT_EQ(model->errorReturnAction, ReturnAction::navigateHome);
        // The status chooses the text but is not passed on: even a case with status 500 leaves
        // both codes empty.
        EXPECT_EQ(model->getErrorCode(), std::nullopt);
        EXPECT_EQ(model->getStatusCode(), std::nullopt);
        EXPECT_TRUE(model->isTroubleshootingEnabled());
    }
}

// With an empty resource folder each lookup falls to its default. The reserve title has an English
// default, while the other texts have their keys, so the keys are what the user would see.
TEST_F(LocalizationTest, PortalErrorMappingWithoutTranslationsShowsTheKeys) {
    ::testsupport::TempFolder empty;
    useResources(empty.path());
    auto model = portalErrorViewModel(503, "launchUserSession", std::nullopt);
    EXPECT_EQ(model->errorTitle, "Failed to reserve a session");
    // Status 503 ends up with the key for 500, which shows that the status is replaced before the
    // key is looked up.
    EXPECT_EQ(model->errorDescription, "KalvorPortalLaunchUserSessionApi_500");
    auto generic = portalErrorViewModel(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(generic->errorTitle, "ApplicationError");
    EXPECT_EQ(generic->errorDescription, "UnexpectedErrorOccured");
}

// The opener is injected and records what it is handed, so no browser starts. Each URL goes
// through all three helpers, and the record shows whether a refusal happened before the opener was
// called.
TEST(UIUtility, OpensOnlyTheSchemesEachHelperAllows) {
    std::vector<std::string> opened;
    UIUtility ui([&](const platform::foundation::Url &url) {
        opened.push_back(url.absoluteString());
        return true;
    });
    struct Case {
        const char *url;
        bool https;
        bool http;
        bool any;
    };
    // The last column is true throughout: launchNonHttpWithSystemBrowser also opens the http and
    // https addresses. The upper-case HTTPS row shows that the case of the scheme makes no
    // difference.
    const Case cases[] = {
        {"https://example.com/a", true, true, true},
        {"HTTPS://example.com/", true, true, true},
        {"http://example.com/", false, true, true},
        {"mailto:a@example.com", false, false, true},
        {"quorvel://launch?x=1", false, false, true},
        {"relative/path", false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        auto url = platform::foundation::Url::parse(c.url);
        ASSERT_TRUE(url);
        // The record is shared by all rows, so it is emptied to count this URL's openings alone.
        opened.clear();
        EXPECT_EQ(ui.launchWithSystemBrowser(*url), c.https);
        EXPECT_EQ(ui.launchWithSystemBrowserAllowHttp(*url), c.http);
        EXPECT_EQ(ui.launchNonHttpWithSystemBrowser(*url), c.any);
        EXPECT_EQ(opened.size(), static_cast<std::size_t>(c.https + c.http + c.any)) << "refused URLs are never opened";
    }
    // A reference without a scheme (here one a handler would read as an option) is never handed to the desktop.
    auto option = platform::foundation::Url::parse("--help");
    ASSERT_TRUE(option);
    // Called directly, because the injected opener takes a reference without a scheme:
    // relative/path above counts one opening. The check for a scheme lies in this function.
    EXPECT_FALSE(UIUtility::openWithDesktop(*option));

    // An allowed URL still answers false when the opener fails, so the result tells whether it was
    // opened and not just whether it was permitted.
    UIUtility failing([](const auto &) { return false; });
    EXPECT_FALSE(failing.launchWithSystemBrowser(*platform::foundation::Url::parse("https://example.com")));
}

} // namespace app::localizationtest
