// Documents printed on the simulator's instance, through a real viewer, notification manager and popup: the card,
// and what Print, Download and Discard do with the instance's document.

#include "support/FakeTarnikViewerDelegate.h"
#include "support/SimulatorViewerSession.h"

#include "viewer/NotificationBoxViewController.h"
#include "viewer/NotificationCardView.h"
#include "viewer/NotificationManager.h"
#include "viewer/PopupWindowController.h"
#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerUtility.h"

#include "platform/async/SyncWait.h"
#include "platform/async/ThreadPool.h"
#include "platform/testing/TempFolder.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/PrintOperation.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <fstream>
#include <iterator>

namespace {

using namespace viewer;
using namespace viewer::testsupport;
namespace ui = platform::ui;
using platform::logging::Level;

std::string sha256Of(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    gchar *digest =
        g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar *>(bytes.data()), bytes.size());
    std::string hex(digest);
    g_free(digest);
    return hex;
}

std::vector<std::filesystem::path> filesIn(const std::filesystem::path &folder) {
    std::vector<std::filesystem::path> out;
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ignored)) {
        out.push_back(entry.path());
    }
    return out;
}

// The instance's printer requests, each as "<action> <resource id>" (0 fetch, 2 discard).
std::vector<std::string> printRequests() {
    std::vector<std::string> out;
    const auto log = instanceLog();
    const auto *devices = log.find("devices");
    const auto *events = devices ? devices->find("events") : nullptr;
    if (!events || !events->ifArray()) {
        return out;
    }
    for (const auto &event : *events->ifArray()) {
        if (*event.find("event")->ifString() == "printRequest") {
            out.push_back(
                std::to_string(*event.find("action")->ifInteger()) + " " + *event.find("resourceId")->ifString());
        }
    }
    return out;
}

class PrintJobSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The popup and the viewer hold each other, as TarnikViewerFactory wires them.
        popup->configure(
            session.viewer,
            notifications,
            std::make_shared<NotificationBoxViewControllerFactory>(
                std::make_shared<ViewerUtility>(), home.root() / "Downloads", platform::async::Clock::system()));
        notifications->configure(session.viewer, popup);
    }
    void TearDown() override {
        ui::PrintOperation::setResponder(nullptr);
        // Let go of the viewer, so the two do not keep each other alive.
        popup->configure(nullptr, notifications, nullptr);
    }

    void startStreaming(bool printAllowed) {
        auto configuration = ViewerConfiguration::createDefault();
        configuration->viewerUserSessionConfiguration.isPrintAllowed = printAllowed;
        const auto result =
            platform::async::syncWait(session.viewer->start(SimulatorViewerSession::client(), configuration, false));
        ASSERT_TRUE(result.success);
        ASSERT_TRUE(runUntil([&] { return delegate->has("onDisplayChannelReady"); }));
    }

    struct Printed {
        std::string id;
        std::string sha256;
    };
    // Has the instance print a document of |size| bytes and waits for its card.
    Printed printOnInstance(int size, int seed) {
        const auto answer = simulator().control(
            "POST",
            "instance/print",
            platform::foundation::readJson(
                "{\"size\": " + std::to_string(size) + ", \"seed\": " + std::to_string(seed) + "}"));
        Printed printed{*answer.find("resourceId")->ifString(), *answer.find("sha256")->ifString()};
        EXPECT_TRUE(runUntil([&] { return box()->subViews().count(printed.id) == 1; })) << printed.id;
        return printed;
    }

    [[nodiscard]] std::shared_ptr<NotificationBoxViewController> box() const {
        return std::dynamic_pointer_cast<NotificationBoxViewController>(popup->getWindow()->contentViewController());
    }

    // Chooses |title| in the action menu of card |id|, as the user does.
    void choose(const std::string &id, const std::string &title) {
        auto card = box()->subViews().at(id);
        const auto items = card->actionDropdown->items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i]->title == title) {
                card->actionDropdown->userSelect(static_cast<int>(i));
                return;
            }
        }
        ADD_FAILURE() << "no action " << title << " on " << id;
    }

    [[nodiscard]] std::filesystem::path printedFolder() const { return home.home() / "printed"; }

    // First: the instance's documents land in the program's home folder.
    ::testsupport::TempHome home;
    std::shared_ptr<FakeTarnikViewerDelegate> delegate = std::make_shared<FakeTarnikViewerDelegate>();
    std::shared_ptr<::testsupport::RecordingHandler> notes;
    std::shared_ptr<NotificationManager> notifications = std::make_shared<NotificationManager>(
        std::make_shared<ViewerUtility>(),
        ::testsupport::recordingLogger(notes),
        platform::async::ThreadPool::shared());
    std::shared_ptr<PopupWindowController> popup = std::make_shared<PopupWindowController>();
    SimulatorViewerSession session{delegate, {popup, notifications}};
};

TEST_F(PrintJobSessionTest, PrintDownloadAndDiscardReachTheInstancesDocuments) {
    startStreaming(true);
    const auto first = printOnInstance(3000, 1);
    auto card = box()->subViews().at(first.id);
    EXPECT_EQ(card->titleLabel->stringValue(), "Print Item Received");
    EXPECT_EQ(card->messageLabel->stringValue(), "Mivo Printer print job received");
    EXPECT_TRUE(session.viewer->hasNotifications()) << "the toolbar's item turns active";
    popup->showNotificationWindow();
    EXPECT_FALSE(session.viewer->hasNotifications());

    // Print: the dialog gets the instance's document, which is deleted once the dialog closed.
    int pages = 0;
    ui::Size pageSize;
    std::vector<std::string> duringDialog;
    ui::PrintOperation::setResponder([&](ui::PrintOperation &operation) {
        pages = operation.document()->pageCount();
        pageSize = operation.document()->pageSize(0);
        for (const auto &file : filesIn(printedFolder())) {
            duringDialog.push_back(sha256Of(file));
        }
        return ui::PrintOperation::Result::printed;
    });
    choose(first.id, "Print");
    EXPECT_TRUE(runUntil([&] { return box()->subViews().count(first.id) == 0; })) << "the card goes";
    ASSERT_TRUE(runUntil([&] { return pages != 0 && filesIn(printedFolder()).empty(); }));
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(pageSize, (ui::Size{200, 200}));
    EXPECT_EQ(duringDialog, std::vector<std::string>{first.sha256});

    // Download: the retrieved document stays where the printer put it.
    const auto second = printOnInstance(300000, 2);
    choose(second.id, "Download");
    ASSERT_TRUE(runUntil([&] {
        return notes->contains(
            Level::info, "Removed print job id " + second.id + ". Remaining number of print jobs are: 0");
    }));
    const auto kept = filesIn(printedFolder());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(sha256Of(kept[0]), second.sha256);
    EXPECT_TRUE(notes->contains(Level::info, "Print file downloaded successfully " + kept[0].string()));

    // Discard: the instance drops the document, nothing is fetched.
    const auto third = printOnInstance(3000, 3);
    choose(third.id, "Discard");
    ASSERT_TRUE(runUntil([&] { return notes->containsPrefix(Level::info, "Removed print job id " + third.id); }));
    EXPECT_EQ(printRequests(), (std::vector<std::string>{"0 " + first.id, "0 " + second.id, "2 " + third.id}));
    EXPECT_EQ(filesIn(printedFolder()).size(), 1u);

    EXPECT_TRUE(notes->messages(Level::error).empty()) << notes->messages(Level::error).front();
    EXPECT_TRUE(box()->subViews().empty()) << "no error card";
}

TEST_F(PrintJobSessionTest, ADocumentPrintedWhilePrintingIsNotAllowedGetsNoCard) {
    startStreaming(false);
    (void)simulator().control("POST", "instance/print", platform::foundation::readJson(R"({"size": 3000})"));
    ASSERT_TRUE(runUntil([&] { return notes->contains(Level::error, "Print is not allowed in the User config."); }));
    EXPECT_EQ(notifications->getPrintJobCount(), 0);
    EXPECT_TRUE(box()->subViews().empty());
    EXPECT_FALSE(session.viewer->hasNotifications());
    EXPECT_TRUE(printRequests().empty()) << "nothing is fetched";
}

} // namespace
