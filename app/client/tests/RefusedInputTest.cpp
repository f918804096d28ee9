// What the program refuses to use, said where the user looks: a launch URL it will not open and a deployment settings
// file it will not read each bring the error page up with the reason, and nothing the user or an earlier run left is
// lost. The program's own composition, headless; the pages read from the window's model.

#include "support/DelegateFixture.h"

#include "app/client/DeploymentSettings.h"
#include "app/interfaces/IPreSessionViewController.h"
#include "app/signin/StartAppUrlViewController.h"
#include "app/windows/ErrorPageViewController.h"
#include "app/windows/IQuorvelClientWindowManager.h"

#include "platform/foundation/StringExtensions.h"

#include "platform/foundation/FileIO.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace {

using namespace app;
using namespace app::testsupport;

class RefusedInputTest : public DelegateTest {
protected:
    void TearDown() override {
        DeploymentSettings::setCurrent(nullptr);
        DelegateTest::TearDown();
    }

    // The program's start-up with its own start-URL page, the agreement accepted, the deployment's file read as
    // the program reads it.
    std::shared_ptr<AppDelegate> launch() {
        // A start of its own each time, as a new run of the program.
        for (const auto &window : platform::ui::Application::shared().windows()) {
            window->orderOut();
        }
        platform::ui::Application::shared().resetForTesting();
        platform::logging::LogManager::resetForTesting();
        services::Metrics::resetForTesting();
        log->clear();
        platform::foundation::UserDefaults::standard()->setBool("EndUserAgreementAccepted", true);
        DeploymentSettings::setCurrent(std::make_shared<DeploymentSettings>(DeploymentSettings::load()));
        auto delegate = std::make_shared<AppDelegate>(environment(programAssemblies({"IStartAppUrlViewController"})));
        platform::ui::Application::shared().setDelegate(delegate);
        delegate->applicationDidFinishLaunching();
        return delegate;
    }

    template <class Page> std::shared_ptr<Page> current() {
        auto windows = provider->resolveService<IQuorvelClientWindowManager>();
        std::shared_ptr<Page> page;
        (void)platform::async::runMainUntil(
            [&] { return (page = std::dynamic_pointer_cast<Page>(windows->getCurrentViewController())) != nullptr; },
            std::chrono::seconds(5));
        return page;
    }

    // The error page's title and description as its labels show them; empty when another page shows.
    std::pair<std::string, std::string> errorShown() {
        auto page = current<ErrorPageViewController>();
        if (!page) {
            return {};
        }
        return {page->outlets().lblErrorTitle->stringValue(), page->outlets().lblErrorDescription->stringValue()};
    }
};

std::string launchUrl(const std::string &carried) {
    return "quorvel:" + platform::foundation::toBase64(carried);
}

TEST_F(RefusedInputTest, ALaunchUrlNotUsedShowsWhyAndTheStartPageKeepsWhatWasTyped) {
    const std::string portal = "https://portal.us-west-2.quorvel.example/stack/";
    struct Case {
        const char *name;
        std::string url;
        const char *title;
        const char *reason;
    };
    const Case cases[] = {
        {"a javascript: URL", "javascript:alert(document.cookie)", "Validation error", "is not Base64"},
        {"a file: URL", "file:///etc/passwd", "Validation error", "is not Base64"},
        {"a quorvel: URL that is no Base64", "quorvel:not*base64", "Validation error", "is not Base64"},
        {"a quorvel: URL of a NUL", launchUrl(portal + "sim") + "%00", "Validation error", "is not Base64"},
        {"a quorvel: URL carrying text that is no URL", launchUrl("no url at all"), "Validation error", "is not a URL"},
        {"a quorvel: URL carrying javascript:",
         launchUrl("javascript:alert(1)"),
         "Application error",
         "is not a portal of the service. (javascript:xxx)"},
        {"a quorvel: URL carrying a portal's address with a 120 KB query",
         launchUrl(portal + "sim?q=" + std::string(120 * 1024, 'a')),
         "Validation error",
         "longer than the client takes"},
        {"a quorvel: URL carrying another address",
         launchUrl("https://other.example/?q=1"),
         "Application error",
         "is not a portal of the service. (https://other.example/?xxx)"},
        {"a quorvel: URL carrying a SAML redirect never started",
         launchUrl(portal + "saml2?SAMLart=x"),
         "Application error",
         "this client did not start"},
    };
    auto delegate = launch();
    auto start = current<StartAppUrlViewController>();
    ASSERT_TRUE(start);
    start->outlets().txtAppUrl->setStringValue(portal + "typed-by-the-user");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        platform::ui::Application::shared().openUrls({c.url});
        const auto [title, description] = errorShown();
        EXPECT_EQ(title, c.title);
        EXPECT_NE(description.find("The link that opened the client was not used."), std::string::npos) << description;
        EXPECT_NE(description.find(c.reason), std::string::npos) << description;
        EXPECT_LT(description.size(), 400u) << "the page shows no whole 120 KB URL";
        // Back to the start page: what the user typed is still there.
        current<ErrorPageViewController>()->outlets().btnReturn->performClick();
        ASSERT_TRUE(current<StartAppUrlViewController>());
        EXPECT_EQ(start->outlets().txtAppUrl->stringValue(), portal + "typed-by-the-user");
    }
    // A portal's address at the ceiling is opened: "quorvel:" and the Base64 of 49146 bytes make 64 KiB.
    const std::string head = portal + "sim?q=";
    const auto atCeiling = launchUrl(head + std::string(49146 - head.size(), 'a'));
    ASSERT_EQ(atCeiling.size(), 64u * 1024);
    platform::ui::Application::shared().openUrls({atCeiling});
    EXPECT_TRUE(current<IPreSessionViewController>());
}

TEST_F(RefusedInputTest, ADeploymentFileNotUsedShowsWhyAndNoEarlierCopyIsLost) {
    const auto file = DeploymentSettings::file();
    std::filesystem::create_directories(file.parent_path());
    const auto write = [&](const std::string &json, mode_t mode) {
        std::ofstream(file) << json;
        ::chmod(file.c_str(), mode);
    };
    struct Case {
        const char *name;
        std::string json;
        mode_t mode;
        std::string reason;
        // The copy of an unreadable file, and what it must hold.
        std::string copy;
    };
    const std::string name = file.string();
    const Case cases[] = {
        {"others can write it",
         R"({"CAFile": "/ca.pem"})",
         0620,
         name + " is not used: it can be written by other users",
         ""},
        {"no JSON",
         "{\"CAFile\": ",
         0600,
         name + " is no JSON object; it was moved to " + name + ".corrupt and",
         ".corrupt"},
        {"no JSON again",
         "[\"second\"]",
         0600,
         name + " is no JSON object; it was moved to " + name + ".corrupt-2 and",
         ".corrupt-2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write(c.json, c.mode);
        auto delegate = launch();
        const auto [title, description] = errorShown();
        EXPECT_EQ(title, "Deployment settings");
        EXPECT_NE(description.find(c.reason), std::string::npos) << description;
        EXPECT_TRUE(log->contains(platform::logging::Level::error, "Deployment settings: " + description));
        if (!c.copy.empty()) {
            std::string kept;
            ASSERT_FALSE(platform::foundation::readFile(name + c.copy, kept));
            EXPECT_EQ(kept, c.json);
        }
    }
    std::string first;
    ASSERT_FALSE(platform::foundation::readFile(name + ".corrupt", first));
    EXPECT_EQ(first, "{\"CAFile\": ") << "the first copy is kept";
}

TEST_F(RefusedInputTest, AUsableDeploymentFileShowsTheStartPage) {
    std::filesystem::create_directories(DeploymentSettings::file().parent_path());
    std::ofstream(DeploymentSettings::file()) << R"({"UpdateHost": "deployed.example"})";
    ::chmod(DeploymentSettings::file().c_str(), 0600);
    auto delegate = launch();
    EXPECT_TRUE(current<StartAppUrlViewController>());
}

} // namespace
