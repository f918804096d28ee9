/*
 * Runs QuorvelSettingsService against a settings file in a temporary folder and checks what it
 * returns, what it stores and what it logs. The fixture shares one category provider and one
 * UserDefaults with the service, so a test can switch the account, stack and user through the
 * provider and look at raw entries behind the service. Viewer settings are stored under a base
 * name plus a digest of that category, while application-wide values use keys without it. Expected
 * digests come from the sha256sum command, which keeps them independent of the service's own
 * hashing. A viewer setting can be stored only after a category has been configured, so tests that
 * need one call useCategory first.
 */
#include "services/QuorvelSettingsService.h"
#include "services/JsonConverterService.h"
#include "services/QuorvelUserSettingCategoryProvider.h"

#include "platform/testing/RecordingHandler.h"
#include "platform/testing/TempFolder.h"
#include "platform/updater/UpdaterDefaults.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>

namespace {

using namespace services;
using platform::foundation::UserDefaults;
using platform::logging::Level;
using viewer::ViewerDisplayResolution;
using viewer::ViewerUserSetting;

// The digest as coreutils' sha256sum writes it, of the bytes alone.
std::string sha256sumOf(const ::testsupport::TempFolder &folder, const std::string &text) {
    // A name other than defaults.json keeps this scratch file from disturbing the checks that the
    // settings file does not exist. Each call overwrites it.
    std::filesystem::path file = folder.path() / "category.txt";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the command below reads the file. Binary mode and the missing newline matter because one
    // extra byte would change the digest.
    std::ofstream(file, std::ios::binary) << text;
    std::string command = "sha256sum " + file.string();
    FILE *pipe = ::popen(command.c_str(), "r");
    std::array<char, 128> out{};
    // When the pipe could not be opened, n stays 0 and the function returns an empty string
    // instead of a digest.
    std::size_t n = pipe == nullptr ? 0 : std::fread(out.data(), 1, out.size(), pipe);
    if (pipe != nullptr) {
        ::pclose(pipe);
    }
    // The tool prints 64 hex digits, then blanks and the file name; cutting at 64 keeps just the
    // digest. Taking the minimum with n avoids handing on unread buffer bytes when the output is
    // short.
    return std::string(out.data(), std::min<std::size_t>(n, 64));
}

class SettingsTest : public ::testing::Test {
protected:
    // Runs in the constructor body, when the folder and the category provider that open() uses
    // have already been initialised.
    SettingsTest() { open(); }

    // A service over the settings file as a freshly started client would find it.
    void open() {
        // UserDefaults comes first because the service is built around it. Both share the same
        // object, so a test sees the service's writes through defaults and can plant values for it
        // to read.
        defaults = std::make_shared<UserDefaults>(file());
        service = std::make_shared<QuorvelSettingsService>(
            std::make_shared<JsonConverterService>(), categories, defaults, ::testsupport::recordingLogger(log));
    }
    [[nodiscard]] std::filesystem::path file() const { return folder.path() / "defaults.json"; }
    // The provider is the one handed to the service in open(), so the switch takes effect for
    // later reads and writes without building a new service.
    void useCategory(const std::string &account, const std::string &stack, const std::string &user) {
        categories->configure(QuorvelUserSettingCategory(account, stack, user));
    }
    // Follows whichever category is configured at the time of the call, and dereferences it, so
    // useCategory must have run. With account 1, stack S and user me, the digest is taken over
    // "1:S:me" and the result is the base, a hyphen and 64 hex digits.
    [[nodiscard]] std::string keyOf(const std::string &base) const {
        auto category = categories->provide();
        return base + "-" +
               sha256sumOf(
                   folder, category->tazuAccountId() + ":" + category->stackName() + ":" + category->userName());
    }

    ::testsupport::TempFolder folder;
    // Has to be declared before categories, whose initialiser passes it to recordingLogger.
    // Members are initialised in declaration order, so declared later it would be reset to null
    // after that call.
    std::shared_ptr<::testsupport::RecordingHandler> providerLog;
    std::shared_ptr<QuorvelUserSettingCategoryProvider> categories =
        std::make_shared<QuorvelUserSettingCategoryProvider>(::testsupport::recordingLogger(providerLog));
    std::shared_ptr<UserDefaults> defaults;
    std::shared_ptr<::testsupport::RecordingHandler> log;
    std::shared_ptr<QuorvelSettingsService> service;
};

TEST_F(SettingsTest, ViewerKeysCarryTheSha256sumOfAccountStackAndUser) {
    struct Case {
        const char *name;
        std::string account, stack, user;
    };
    // Empty parts still leave both separators, so that row hashes "::". The last row hashes " 1
    // :a:b:c d", which shows that blanks are not trimmed and colons inside a part are not escaped.
    // In the non-ASCII row the digest covers the UTF-8 bytes; the escape \xBC ends where it should
    // because the following r is not a hex digit.
    const Case cases[] = {
        {"plain", "123456789012", "Stack-A", "alice"},
        {"non-ASCII user", "123456789012", "Stack-A", "J\xC3\xBCrgen \xE6\x9D\xB1"},
        {"empty parts", "", "", ""},
        {"blanks and colons", " 1 ", "a:b", "c d"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        useCategory(c.account, c.stack, c.user);
        const std::string hex = sha256sumOf(folder, c.account + ":" + c.stack + ":" + c.user);
        // Stops here if sha256sum gave no full digest, since the key checks below would then
        // compare against a meaningless name.
        ASSERT_EQ(hex.size(), 64u);
        // Remembering is turned on before the microphone because microphoneEnabled() reports false
        // for a category that does not remember, whatever was written.
        ASSERT_TRUE(service->setViewerSetting(ViewerUserSetting::rememberAVSettingsForEachSession(true)));
        ASSERT_TRUE(service->setViewerSetting(ViewerUserSetting::microphoneEnabled(true)));
        EXPECT_EQ(defaults->boolean("MicrophoneEnabled-" + hex), true);
        EXPECT_EQ(defaults->boolean("RememberAudioVideoSettingsForEachSession-" + hex), true);
        EXPECT_TRUE(service->microphoneEnabled());
        EXPECT_TRUE(log->contains(Level::info, "MicrophoneEnabled-" + hex + " set to true"));
    }
    EXPECT_FALSE(defaults->contains("MicrophoneEnabled")) << "never under the bare key";
}

// No test step configures a category here, so the service cannot form a viewer key. Writes must
// report false with a warning, and reads must fall back to their defaults.
TEST_F(SettingsTest, WithoutACategoryReadsDefaultsAndStoresNothing) {
    // The second element is the name the warning uses for the missing key. These names follow no
    // single pattern, some ending in Key and others in SettingKey, so they are spelled out instead
    // of derived from the base names.
    const std::pair<ViewerUserSetting, const char *> writes[] = {
        {ViewerUserSetting::rememberAVSettingsForEachSession(true), "rememberUserSettingsForEachSessionKey"},
        {ViewerUserSetting::rememberAVSettingsForEachSession(false), "rememberUserSettingsForEachSessionKey"},
        {ViewerUserSetting::microphoneEnabled(true), "microphoneEnabledKey"},
        {ViewerUserSetting::webcamEnabled(true), "webcamEnabledKey"},
        {ViewerUserSetting::lastActiveWebcamName("Cam"), "lastActiveWebcamNameKey"},
        {ViewerUserSetting::displayResolution(ViewerDisplayResolution::AdaptiveDisplayResolution()),
         "displayResolutionKey"},
        {ViewerUserSetting::displayStreamingMode("BestResponsiveness"), "displayStreamingModeKey"},
        {ViewerUserSetting::keyboardOptionKeyAsAltKey(true), "keyboardOptionKeyAsAltKeySettingKey"},
        {ViewerUserSetting::keyboardCommandKeyAsControlKey(true), "keyboardCommandKeyAsControlKeySettingKey"},
    };
    for (const auto &[write, keyName] : writes) {
        SCOPED_TRACE(keyName);
        // The first two rows expect the same warning, so without clearing, the second could pass
        // on the line left by the first.
        log->clear();
        EXPECT_FALSE(service->setViewerSetting(write)) << "nothing was stored, so the caller is told";
        EXPECT_TRUE(log->contains(Level::warning, std::string(keyName) + " is nil, hence value was not updated"));
    }
    // Also shows that opening UserDefaults does not create the file by itself.
    EXPECT_FALSE(std::filesystem::exists(file())) << "not one entry was written";

    // Drops the warnings from the writes, so the ones checked below must come from the reads.
    log->clear();
    EXPECT_FALSE(service->rememberAudioVideoSettingsForEachSession());
    EXPECT_FALSE(service->microphoneEnabled());
    EXPECT_FALSE(service->webcamEnabled());
    EXPECT_EQ(service->lastActiveWebcamName(), "");
    EXPECT_EQ(service->displayResolution(), ViewerDisplayResolution::AdaptiveDisplayResolution());
    EXPECT_EQ(service->displayStreamingMode(), "BestQuality");
    EXPECT_FALSE(service->keyboardOptionKeyAsAltKey());
    EXPECT_FALSE(service->keyboardCommandKeyAsControlKey());
    // The blank at the end of the expected text belongs to the message.
    EXPECT_TRUE(
        log->contains(Level::warning, "UserSettingsCategory is nil when trying to get the key for MicrophoneEnabled "));
    EXPECT_TRUE(log->contains(Level::warning, "displayStreamingModeKey is nil, hence default value is returned"));
}

// Microphone, webcam and webcam name read as their defaults until remembering is on, though
// writing them still reports success. Keyboard options, streaming mode and resolution read back as
// written with remembering off.
TEST_F(SettingsTest, EachPreferenceAsRememberingGatesIt) {
    const auto fixed =
        std::make_shared<const ViewerDisplayResolution>("1920 x 1080", 3, ViewerDisplayResolution::Size{1920, 1080});
    struct Case {
        const char *name;
        bool remember;
        ViewerUserSetting write;
        std::function<std::string(QuorvelSettingsService &)> read;
        std::string want;
    };
    // Wraps a bool getter so that it yields "true" or "false", which lets all rows share one
    // string comparison. The member pointer is captured by value because the returned lambda
    // outlives the call to flag.
    auto flag = [](bool (QuorvelSettingsService::*get)()) {
        return [get](QuorvelSettingsService &s) { return std::string((s.*get)() ? "true" : "false"); };
    };
    const Case cases[] = {
        {"microphone, remembering off",
         false,
         ViewerUserSetting::microphoneEnabled(true),
         flag(&QuorvelSettingsService::microphoneEnabled),
         "false"},
        {"microphone, remembering on",
         true,
         ViewerUserSetting::microphoneEnabled(true),
         flag(&QuorvelSettingsService::microphoneEnabled),
         "true"},
        {"webcam, remembering off",
         false,
         ViewerUserSetting::webcamEnabled(true),
         flag(&QuorvelSettingsService::webcamEnabled),
         "false"},
        {"webcam, remembering on",
         true,
         ViewerUserSetting::webcamEnabled(true),
         flag(&QuorvelSettingsService::webcamEnabled),
         "true"},
        {"webcam name, remembering off",
         false,
         ViewerUserSetting::lastActiveWebcamName("FaceTime HD"),
         [](QuorvelSettingsService &s) { return s.lastActiveWebcamName(); },
         ""},
        {"webcam name, remembering on",
         true,
         ViewerUserSetting::lastActiveWebcamName("FaceTime HD"),
         [](QuorvelSettingsService &s) { return s.lastActiveWebcamName(); },
         "FaceTime HD"},
        {"option key, not gated",
         false,
         ViewerUserSetting::keyboardOptionKeyAsAltKey(true),
         flag(&QuorvelSettingsService::keyboardOptionKeyAsAltKey),
         "true"},
        {"command key, not gated",
         false,
         ViewerUserSetting::keyboardCommandKeyAsControlKey(true),
         flag(&QuorvelSettingsService::keyboardCommandKeyAsControlKey),
         "true"},
        {"streaming mode, unchecked",
         false,
         ViewerUserSetting::displayStreamingMode("BestResponsiveness"),
         [](QuorvelSettingsService &s) { return s.displayStreamingMode(); },
         "BestResponsiveness"},
        {"display resolution",
         false,
         ViewerUserSetting::displayResolution(fixed),
         [](QuorvelSettingsService &s) { return s.displayResolution()->description(); },
         "{name: 1920 x 1080, tag: 3, size:(1920, 1080)}"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh user per row, user-0 to user-9, starts it with no stored values. Under one
        // shared user, "webcam, remembering off" would inherit the remembering switched on by the
        // microphone row before it.
        useCategory("123456789012", "Stack", "user-" + std::to_string(n++));
        if (c.remember) {
            ASSERT_TRUE(service->setViewerSetting(ViewerUserSetting::rememberAVSettingsForEachSession(true)));
        }
        EXPECT_TRUE(service->setViewerSetting(c.write));
        EXPECT_EQ(c.read(*service), c.want);
    }
    // keyOf refers to the category of the last row, so the resolution row has to stay last. The
    // exact text fixes the stored format: field order, an integer tag, and sizes written as 1920.0
    // although the description prints 1920.
    EXPECT_EQ(defaults->string(keyOf("DisplayResolution")), R"({"Name":"1920 x 1080","Tag":3,"Size":[1920.0,1080.0]})");
}

TEST_F(SettingsTest, AResolutionThatCannotBeWrittenIsRefusedAndAStoredOneThatCannotBeReadFallsBack) {
    useCategory("1", "S", "U");
    // JSON has no way to write NaN, so a resolution with such a width cannot be serialised.
    const auto broken =
        std::make_shared<const ViewerDisplayResolution>("broken", 9, ViewerDisplayResolution::Size{std::nan(""), 1080});
    EXPECT_FALSE(service->setViewerSetting(ViewerUserSetting::displayResolution(broken)));
    EXPECT_FALSE(service->setViewerSetting(ViewerUserSetting::displayResolution(nullptr)));
    // One error for the NaN width and one for the null pointer; the log has not been cleared since
    // the fixture was built, so nothing else may have logged an error either.
    EXPECT_EQ(log->messages(Level::error).size(), 2u);
    EXPECT_TRUE(log->containsPrefix(Level::error, "serialize DisplayResolution failed: "));
    EXPECT_FALSE(defaults->contains(keyOf("DisplayResolution")));

    struct Case {
        const char *name;
        std::string stored;
        // Whether the fallback is also reported: blank or empty text falls back without an error
        // line, while text that is present but cannot be read logs one.
        bool errorLine;
    };
    const Case cases[] = {
        {"blanks and line breaks", " \n\t ", false},
        {"empty", "", false},
        {"not JSON", "1920x1080", true},
        {"no tag", R"({"Name":"x"})", true},
        {"a size of one number", R"({"Name":"x","Tag":1,"Size":[5]})", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        // Written straight to UserDefaults, because the service refuses to store a resolution it
        // cannot serialise and has no way to plant such text.
        defaults->setString(keyOf("DisplayResolution"), c.stored);
        EXPECT_EQ(service->displayResolution(), ViewerDisplayResolution::AdaptiveDisplayResolution());
        // Comparing with errorLine checks both directions, so an unexpected error line for blank
        // text fails as well as a missing one.
        EXPECT_EQ(log->containsPrefix(Level::error, "deserialize DisplayResolution failed: "), c.errorLine);
    }
}

TEST_F(SettingsTest, RememberingOffClearsOnlyTheDevicesOfItsOwnCategory) {
    // ASSERT_TRUE returns from the function it stands in, so this lambda has to return void.
    const auto fill = [&] {
        ASSERT_TRUE(service->setViewerSetting(ViewerUserSetting::rememberAVSettingsForEachSession(true)));
        ASSERT_TRUE(service->setViewerSetting(ViewerUserSetting::microphoneEnabled(true)));
        ASSERT_TRUE(service->setViewerSetting(ViewerUserSetting::webcamEnabled(true)));
        ASSERT_TRUE(service->setViewerSetting(ViewerUserSetting::lastActiveWebcamName("Cam")));
        ASSERT_TRUE(service->setViewerSetting(ViewerUserSetting::displayStreamingMode("BestResponsiveness")));
        ASSERT_TRUE(service->setViewerSetting(ViewerUserSetting::keyboardOptionKeyAsAltKey(true)));
    };
    useCategory("1", "S", "other");
    fill();
    // This category stays current after fill(), so the keyOf calls below refer to "1:S:me".
    useCategory("1", "S", "me");
    fill();
    service->setClientLogUploadEnabled(true);

    log->clear();
    ASSERT_TRUE(service->setViewerSetting(ViewerUserSetting::rememberAVSettingsForEachSession(false)));
    for (const char *base : {"MicrophoneEnabled", "WebcamEnabled", "LastActiveWebcamName"}) {
        // Looks at the stored entry instead of the getter, which would report the default while
        // remembering is off even if the old value were still there.
        EXPECT_FALSE(defaults->contains(keyOf(base))) << base;
        EXPECT_TRUE(log->contains(Level::info, keyOf(base) + " removed from UserDefaults")) << base;
    }
    EXPECT_TRUE(log->contains(
        Level::info,
        keyOf("RememberAudioVideoSettingsForEachSession") +
            " set to false, hence all related user settings' values are reset to default."));
    // Turning remembering off resets the device settings alone; streaming mode and keyboard
    // options keep their values.
    EXPECT_EQ(service->displayStreamingMode(), "BestResponsiveness");
    EXPECT_TRUE(service->keyboardOptionKeyAsAltKey());

    // Returns to the category filled first, whose remembering flag is still on, so its device
    // values can be read through the getters.
    useCategory("1", "S", "other");
    EXPECT_TRUE(service->microphoneEnabled()) << "a category differing only in its user keeps its own";
    EXPECT_EQ(service->lastActiveWebcamName(), "Cam");
    EXPECT_TRUE(service->clientLogUploadEnabled()) << "application-wide values are shared";
}

// Runs without a category, since these values do not depend on one.
TEST_F(SettingsTest, ApplicationWideValuesAndTheUpdatersOwnKey) {
    // Must come before any write, because the next check relies on the settings file not existing
    // yet.
    service->setLastAccessedRegion(std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(file())) << "removing an absent region changes nothing";
    EXPECT_FALSE(service->clientLogUploadEnabled());
    EXPECT_FALSE(service->endUserAgreementAccepted());
    EXPECT_EQ(service->lastAccessedRegion(), std::nullopt);
    EXPECT_EQ(service->savedStartUrl(), std::nullopt);
    service->setLastAccessedRegion("eu-central-1");
    EXPECT_EQ(service->lastAccessedRegion(), "eu-central-1");
    service->setLastAccessedRegion(std::nullopt);
    EXPECT_EQ(service->lastAccessedRegion(), std::nullopt);

    // With no stored override, silent updates count as enabled and the service logs that it used
    // the default.
    EXPECT_TRUE(service->silentUpdatesEnabled());
    EXPECT_TRUE(log->contains(
        Level::info, "No UserDefaults override for silentUpdates found, returning silentUpdatesEnabled as True"));
    // Stores the override under the updater's own key, bypassing the service, to show that
    // silentUpdatesEnabled() reads that entry and honours both values.
    defaults->setBool(platform::updater::UpdaterDefaults::automaticallyUpdateKey, false);
    EXPECT_FALSE(service->silentUpdatesEnabled());
    defaults->setBool(platform::updater::UpdaterDefaults::automaticallyUpdateKey, true);
    EXPECT_TRUE(service->silentUpdatesEnabled());
}

TEST_F(SettingsTest, EverythingStoredSurvivesARestart) {
    useCategory("123456789012", "Stack", "alice");
    service->setClientLogUploadEnabled(true);
    service->setEndUserAgreementAccepted(true);
    service->setLastAccessedRegion("us-west-2");
    service->setSavedStartUrl("https://start.example/?a=1");
    service->setLastAppVersion("1.2.3");
    service->setLastReleaseNotes("Fixes.");
    ASSERT_TRUE(service->setViewerSetting(ViewerUserSetting::rememberAVSettingsForEachSession(true)));
    ASSERT_TRUE(service->setViewerSetting(ViewerUserSetting::microphoneEnabled(true)));
    ASSERT_TRUE(service->setViewerSetting(ViewerUserSetting::webcamEnabled(true)));
    ASSERT_TRUE(service->setViewerSetting(ViewerUserSetting::lastActiveWebcamName("Cam")));
    ASSERT_TRUE(service->setViewerSetting(ViewerUserSetting::displayResolution(
        std::make_shared<const ViewerDisplayResolution>("1280 x 720", 2, ViewerDisplayResolution::Size{1280, 720}))));
    ASSERT_TRUE(service->setViewerSetting(ViewerUserSetting::displayStreamingMode("BestResponsiveness")));
    ASSERT_TRUE(service->setViewerSetting(ViewerUserSetting::keyboardOptionKeyAsAltKey(true)));
    ASSERT_TRUE(service->setViewerSetting(ViewerUserSetting::keyboardCommandKeyAsControlKey(true)));

    // The service shares UserDefaults, so both are released before open() builds new ones. What is
    // read afterwards then has to come from the file and not from the old objects' memory.
    service.reset();
    defaults.reset();
    // Replaced before open() so that the new service receives this provider. It starts without a
    // category, hence the useCategory call below; the same account, stack and user give the same
    // digest and so lead back to the same keys.
    categories = std::make_shared<QuorvelUserSettingCategoryProvider>(::testsupport::recordingLogger(providerLog));
    open();
    useCategory("123456789012", "Stack", "alice");

    EXPECT_TRUE(service->clientLogUploadEnabled());
    EXPECT_TRUE(service->endUserAgreementAccepted());
    EXPECT_EQ(service->lastAccessedRegion(), "us-west-2");
    EXPECT_EQ(service->savedStartUrl(), "https://start.example/?a=1");
    // Version and release notes are checked as raw entries, which also fixes their key names,
    // without any category digest.
    EXPECT_EQ(defaults->string("LastAppVersion"), "1.2.3");
    EXPECT_EQ(defaults->string("LastReleaseNotes"), "Fixes.");
    EXPECT_TRUE(service->rememberAudioVideoSettingsForEachSession());
    EXPECT_TRUE(service->microphoneEnabled());
    EXPECT_TRUE(service->webcamEnabled());
    EXPECT_EQ(service->lastActiveWebcamName(), "Cam");
    // Compares the description because the resolution has been rebuilt from its stored JSON; name,
    // tag and both size values must all come back.
    EXPECT_EQ(service->displayResolution()->description(), "{name: 1280 x 720, tag: 2, size:(1280, 720)}");
    EXPECT_EQ(service->displayStreamingMode(), "BestResponsiveness");
    EXPECT_TRUE(service->keyboardOptionKeyAsAltKey());
    EXPECT_TRUE(service->keyboardCommandKeyAsControlKey());
}

} // namespace
