// The file storage window and its table in a session with the simulator's instance, through the Mivo file storage,
// the instance's tree checked after each step.
#include "viewer/ViewerConfiguration.h"
#include "viewer/filestorage/FileStorageManagerViewController.h"
#include "viewer/filestorage/FileStorageManagerWindowController.h"

#include "support/FakeTarnikViewerDelegate.h"
#include "support/SimulatorViewerSession.h"

#include "protocols/FileJobItem.h"

#include "platform/foundation/DownloadsFolder.h"
#include "platform/testing/TempFolder.h"
#include "platform/ui/Alert.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/TableCellView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace viewer;
using namespace viewer::testsupport;
namespace ui = platform::ui;
using Strings = std::vector<std::string>;
using protocols::ProtocolFileState;
using protocols::ProtocolFileType;

// The file jobs as they arrive.
class Jobs final : public FakeNotificationManager {
public:
    std::vector<std::shared_ptr<protocols::FileJobItem>> reports;
    void addFileJob(const std::shared_ptr<protocols::FileJobItem> &job) override { reports.push_back(job); }
    void updateFileJob(const std::shared_ptr<protocols::FileJobItem> &job) override { reports.push_back(job); }
    [[nodiscard]] std::shared_ptr<protocols::FileJobItem> finished(ProtocolFileType type) const {
        for (const auto &r : reports) {
            if (r->fileType() == type &&
                (r->fileState() == ProtocolFileState::completed || r->fileState() == ProtocolFileState::failed)) {
                return r;
            }
        }
        return nullptr;
    }
    [[nodiscard]] float highest(ProtocolFileType type) const {
        float top = -1;
        for (const auto &r : reports) {
            if (r->fileType() == type && r->fileState() == ProtocolFileState::inProgress) {
                top = std::max(top, r->progress());
            }
        }
        return top;
    }
};

std::string contents(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class FileStorageSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("QUORVEL_DOWNLOADS", downloads.path().c_str(), 1);
        auto config = ViewerConfiguration::createDefault();
        config->viewerUserSessionConfiguration.isUploadAllowed = true;
        config->viewerUserSessionConfiguration.isDownloadAllowed = true;
        const auto started =
            platform::async::syncWait(session.viewer->start(SimulatorViewerSession::client(), config, false));
        ASSERT_TRUE(started.success);
        ASSERT_TRUE(runUntil([&] { return delegate->has("onStreamingStarted") && session.viewer->getFileStorage(); }));
        postToSimulator("instance/files", R"({"put": {"Docs/report.txt": "quarterly", "Docs/Sub/old.txt": "old"},
            "folders": ["Docs/Sub"]})");
        controller->configure(session.viewer, table);
        controller->onStart(false);
        ASSERT_TRUE(controller->showWindow({800, 600}));
    }
    void TearDown() override {
        ui::OpenPanel::setResponder(nullptr);
        controller->closeWindow();
        ::unsetenv("QUORVEL_DOWNLOADS");
    }

    static platform::foundation::Value tree() {
        return simulator().control("GET", "instance/files", platform::foundation::Value());
    }
    static bool hasFile(const std::string &path) { return tree().find("files")->find(path) != nullptr; }
    static bool hasFolder(const std::string &path) {
        const auto answer = tree();
        for (const auto &folder : *answer.find("folders")->ifArray()) {
            if (*folder.ifString() == path) {
                return true;
            }
        }
        return false;
    }
    Strings rows() const {
        Strings out;
        for (const auto &item : table->filteredItems()) {
            out.push_back(FileStorageManagerViewController::displayName(item.path()));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    bool showing(const std::string &folder, const Strings &names) const {
        return table->currentFolder() == folder && rows() == names;
    }
    void select(const std::string &name) {
        const auto &items = table->filteredItems();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (FileStorageManagerViewController::displayName(items[i].path()) == name) {
                table->tableView()->userSelectRows({static_cast<int>(i)});
                return;
            }
        }
        ADD_FAILURE() << "no row " << name;
    }
    // Ends the name edit of row |row| with |text|.
    void type(int row, const std::string &text) {
        auto cell = std::dynamic_pointer_cast<ui::TableCellView>(table->tableView()->viewAt(0, row, true));
        ASSERT_TRUE(cell && cell->textField()->isEditable());
        cell->textField()->userType(text);
        cell->textField()->userEndEditing();
    }

    ::testsupport::TempFolder downloads;
    ::testsupport::TempFolder local;
    std::shared_ptr<FakeTarnikViewerDelegate> delegate = std::make_shared<FakeTarnikViewerDelegate>();
    SimulatorViewerSession session{delegate};
    std::shared_ptr<Jobs> jobs = std::make_shared<Jobs>();
    std::shared_ptr<FileStorageManagerViewController> table =
        FileStorageManagerViewController::create(session.viewer, jobs);
    std::shared_ptr<FileStorageManagerWindowController> controller =
        std::make_shared<FileStorageManagerWindowController>();
};

TEST_F(FileStorageSessionTest, BrowsesMakesRenamesTransfersAndDeletesOnTheInstance) {
    ASSERT_TRUE(runUntil([&] { return showing("", {"Docs"}); }));

    // Into the folders by double click, back and forward through the window.
    select("Docs");
    table->tableView()->userDoubleClick(0);
    ASSERT_TRUE(runUntil([&] { return showing("Docs", {"Sub", "report.txt"}); }));
    select("Sub");
    table->tableView()->userDoubleClick(table->tableView()->selectedRow());
    ASSERT_TRUE(runUntil([&] { return showing("Docs/Sub", {"old.txt"}); }));
    controller->goBackAction();
    ASSERT_TRUE(runUntil([&] { return showing("Docs", {"Sub", "report.txt"}); }));
    EXPECT_TRUE(controller->goForwardToolbarItem()->isEnabled());
    controller->goForwardAction();
    ASSERT_TRUE(runUntil([&] { return showing("Docs/Sub", {"old.txt"}); }));
    EXPECT_TRUE(controller->goBackToolbarItem()->isEnabled());

    // New folders in the subfolder: the default name, then a typed one.
    controller->createFolderAction();
    ASSERT_TRUE(runUntil([&] { return table->newProtocolStorageItemIndex() == 0; }));
    type(0, "");
    ASSERT_TRUE(runUntil([&] { return showing("Docs/Sub", {"New Folder", "old.txt"}); }));
    EXPECT_TRUE(hasFolder("Docs/Sub/New Folder"));
    EXPECT_FALSE(hasFolder("New Folder"));
    controller->createFolderAction();
    ASSERT_TRUE(runUntil([&] { return table->newProtocolStorageItemIndex() == 0; }));
    type(0, "Named");
    ASSERT_TRUE(runUntil([&] { return showing("Docs/Sub", {"Named", "New Folder", "old.txt"}); }));
    EXPECT_TRUE(hasFolder("Docs/Sub/Named"));

    // A rename there stays there.
    select("old.txt");
    controller->renameAction();
    type(table->tableView()->selectedRow(), "renamed.txt");
    ASSERT_TRUE(runUntil([&] { return showing("Docs/Sub", {"Named", "New Folder", "renamed.txt"}); }));
    EXPECT_TRUE(hasFile("Docs/Sub/renamed.txt"));
    EXPECT_FALSE(hasFile("Docs/Sub/old.txt"));
    EXPECT_FALSE(hasFile("renamed.txt"));

    // Three files uploaded into the folder on show.
    std::vector<std::filesystem::path> chosen;
    for (const char *name : {"one.txt", "two.txt", "three.txt"}) {
        chosen.push_back(local.path() / name);
        std::ofstream(chosen.back()) << "contents of " << name;
    }
    ui::OpenPanel::setResponder([&](const ui::OpenPanel &) { return chosen; });
    controller->uploadFileAction();
    ASSERT_TRUE(runUntil([&] { return jobs->finished(ProtocolFileType::upload) && rows().size() == 6; }));
    EXPECT_EQ(jobs->finished(ProtocolFileType::upload)->fileState(), ProtocolFileState::completed);
    EXPECT_EQ(jobs->finished(ProtocolFileType::upload)->fileName(), "(3) files");
    EXPECT_EQ(jobs->highest(ProtocolFileType::upload), 100);
    for (const char *name : {"one.txt", "two.txt", "three.txt"}) {
        EXPECT_TRUE(hasFile(std::string("Docs/Sub/") + name)) << name;
    }

    // One downloaded into the downloads folder under the name the card opens.
    select("renamed.txt");
    controller->downloadFileAction();
    ASSERT_TRUE(runUntil([&] { return jobs->finished(ProtocolFileType::download) != nullptr; }));
    const auto done = jobs->finished(ProtocolFileType::download);
    EXPECT_EQ(done->fileState(), ProtocolFileState::completed);
    EXPECT_EQ(jobs->highest(ProtocolFileType::download), 100);
    EXPECT_EQ(contents(platform::foundation::downloadsFolder() / done->fileName()), "old");
    EXPECT_EQ(platform::foundation::downloadsFolder(), downloads.path());

    // A deletion declined sends nothing; confirmed, the file goes.
    select("two.txt");
    controller->deleteFileAction();
    auto window = controller->window();
    ASSERT_TRUE(window->attachedSheet());
    window->endSheet(ui::Alert::firstButtonReturn + 1);
    ASSERT_TRUE(runUntil([&] { return !window->attachedSheet(); }));
    EXPECT_TRUE(hasFile("Docs/Sub/two.txt"));
    select("two.txt");
    controller->deleteFileAction();
    ASSERT_TRUE(window->attachedSheet());
    window->endSheet(ui::Alert::firstButtonReturn);
    ASSERT_TRUE(runUntil([&] { return !hasFile("Docs/Sub/two.txt"); }));
    table->reloadCurrentFolder();
    ASSERT_TRUE(runUntil([&] { return rows().size() == 5; }));
    EXPECT_TRUE(hasFile("Docs/Sub/one.txt"));
}

} // namespace
