/*
 * Checks that ViewerUtility opens, reveals and deletes files, and that viewerResources() finds its
 * folder. A fake back end records the URLs to open, while a callback records the lists of URIs to
 * reveal and answers as the test sets it. The files are real ones in a temporary folder, and log
 * messages are caught in a recording handler.
 */
#include "viewer/ViewerUtility.h"
#include "viewer/ViewerResources.h"

#include "platform/testing/RecordingHandler.h"
#include "platform/testing/TempFolder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Backend.h"

#include <gtest/gtest.h>

#include <fstream>

namespace viewer::viewerutilitytest {

using platform::logging::Level;
namespace ui = platform::ui;

// A back end that records what it is asked to open.
class OpeningBackend final : public ui::Backend {
public:
    // Points at the fixture's vector and does not own it, so the back end must not be used after
    // the fixture is gone.
    std::vector<std::string> *opened;
    explicit OpeningBackend(std::vector<std::string> *opened) : opened(opened) {}
    std::unique_ptr<ui::WindowPeer> makeWindowPeer(ui::Window &) override { return nullptr; }
    int runModalAlert(ui::Alert &) override { return 0; }
    void terminate() override {}
    void modalSessionChanged(ui::Window *) override {}
    bool openUrl(std::string_view url) override {
        opened->emplace_back(url);
        return true;
    }
};

class ViewerUtilityTest : public ::testing::Test {
protected:
    void SetUp() override { ui::Application::shared().setBackend(std::make_unique<OpeningBackend>(&opened)); }
    void TearDown() override { ui::Application::shared().resetForTesting(); }

    std::filesystem::path file(const std::string &name) {
        auto path = folder.path() / name;
        // The unnamed stream is closed at the end of this statement, so the content is written out
        // before the path is returned.
        std::ofstream(path) << "x";
        return path;
    }
    std::string url(const std::filesystem::path &path) { return "file://" + path.string(); }

    ::testsupport::TempFolder folder;
    std::vector<std::string> opened;
    std::vector<std::vector<std::string>> revealed;
    bool fileManagerAnswers = true;
    // Must stay ahead of utility: members are initialised in declaration order, and
    // recordingLogger(log) fills this pointer while utility is being built.
    std::shared_ptr<::testsupport::RecordingHandler> log;
    ViewerUtility utility{::testsupport::recordingLogger(log), [this](const std::vector<std::string> &uris) {
                              revealed.push_back(uris);
                              return fileManagerAnswers;
                          }};
};

TEST_F(ViewerUtilityTest, OpensAndRevealsExistingFilesOnly) {
    auto report = file("report.pdf");
    EXPECT_TRUE(utility.open(report));
    EXPECT_TRUE(utility.openFolder(report));
    EXPECT_EQ(opened, std::vector<std::string>{url(report)});
    EXPECT_EQ(revealed, std::vector<std::vector<std::string>>{{url(report)}}) << "exactly that file selected";

    fileManagerAnswers = false;
    EXPECT_TRUE(utility.openFolder(report));
    EXPECT_EQ(opened.back(), url(folder.path())) << "without a file manager the folder opens";

    std::filesystem::remove(report);
    opened.clear();
    EXPECT_FALSE(utility.open(report));
    EXPECT_FALSE(utility.openFolder(report));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(log->count(Level::warning, "File not found at: " + url(report)), 2);
}

TEST_F(ViewerUtilityTest, DeletesFoldersWithTheirContentsAndLogsAMissingFile) {
    auto dir = folder.path() / "job";
    std::filesystem::create_directories(dir / "inner");
    std::ofstream(dir / "inner" / "a.txt") << "a";
    utility.deleteFile(dir);
    EXPECT_FALSE(std::filesystem::exists(dir));
    EXPECT_TRUE(log->contains(Level::debug, "File deleted successfully: " + dir.string()));

    // The folder is gone now, so this second call logs the one error; the first call logged none.
    utility.deleteFile(dir);
    auto errors = log->messages(Level::error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(
        errors[0], "Error deleting file: " + std::make_error_code(std::errc::no_such_file_or_directory).message());
}

TEST(ViewerResources, IsTheViewerFolderAmongTheProgramsResourcesElseTheResources) {
    ::testsupport::TempFolder resources;
    ::setenv("QUORVEL_RESOURCES", resources.path().c_str(), 1);
    // The main bundle is made after the variable is set, so that it takes its resources from the
    // temporary folder.
    platform::foundation::Bundle::setMain(platform::foundation::Bundle::makeDefaultMain());
    EXPECT_EQ(viewerResources()->resourceDirectory(), resources.path());
    // The same main bundle now gives another answer, so the folder is looked up again and not
    // remembered.
    std::filesystem::create_directory(resources.path() / "TarnikClientViewerLibResources");
    EXPECT_EQ(viewerResources()->resourceDirectory(), resources.path() / "TarnikClientViewerLibResources");
    ::unsetenv("QUORVEL_RESOURCES");
    platform::foundation::Bundle::setMain(nullptr);
}

} // namespace viewer::viewerutilitytest
