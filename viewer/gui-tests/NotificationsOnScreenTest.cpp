#include "viewer/NotificationBoxViewController.h"
#include "viewer/NotificationManager.h"
#include "viewer/PopupWindowController.h"
#include "viewer/SessionAlertBoxViewController.h"
#include "viewer/SessionAlertWindowController.h"
#include "viewer/ViewerInfoJobItem.h"
#include "viewer/ViewerUtility.h"

#include "support/FakePrinter.h"
#include "support/PdfWriter.h"

#include "protocols/FileJobItem.h"
#include "protocols/PrintJobItem.h"

#include "platform/async/Clock.h"
#include "platform/async/SyncWait.h"
#include "platform/async/ThreadPool.h"
#include "platform/foundation/Bundle.h"
#include "platform/testing/TempFolder.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/PrintOperation.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GtkBackend.h"
#include "platform/ui/gtk/GtkPrinting.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
using platform::async::runMainUntil;
using protocols::ProtocolFileState;
using protocols::ProtocolFileType;

// The standard output of |command| (poppler-utils' readers).
std::string run(const std::string &command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        return out;
    }
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) {
        out.append(buffer.data(), n);
    }
    return out;
}

class NotificationsOnScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui::gtk::GtkBackend::install()) << "no display: run under platform/testing/run-xvfb.sh";
        std::filesystem::create_directories(QUORVEL_GUI_OUTPUT);
        platform::foundation::Bundle::setMain(platform::foundation::Bundle::atPath(QUORVEL_VIEWER_RESOURCES_PARENT));
        viewerManager->streamingWindow = std::make_shared<ui::Window>(ui::Rect{{100, 100}, {900, 600}});
        viewerManager->streamingWindow->setTitle("Streaming");
        viewerManager->streamingWindow->makeKeyAndOrderFront();
        viewerManager->printer = printer;
    }
    void TearDown() override {
        ui::PrintOperation::setResponder(nullptr);
        for (auto &window : ui::Application::shared().windows()) {
            window->close();
        }
        platform::foundation::Bundle::setMain(nullptr);
    }

    bool snapshot(ui::Window &window, const char *name) {
        auto png = std::filesystem::path(QUORVEL_GUI_OUTPUT) / name;
        std::filesystem::remove(png);
        return runMainUntil([&] { return ui::gtk::GtkBackend::saveSnapshot(window, png); }, 20s) &&
               std::filesystem::file_size(png) > 0;
    }

    platform::async::ManualClock clock;
    std::shared_ptr<viewer::testsupport::NotificationViewerManager> viewerManager =
        std::make_shared<viewer::testsupport::NotificationViewerManager>();
    std::shared_ptr<viewer::testsupport::ScriptedPrinter> printer =
        std::make_shared<viewer::testsupport::ScriptedPrinter>();
    ::testsupport::TempFolder folder;
};

TEST_F(NotificationsOnScreenTest, ShowsThePopupWithPrintProgressSuccessAndErrorCards) {
    auto manager = std::make_shared<viewer::NotificationManager>(
        std::make_shared<viewer::ViewerUtility>(),
        platform::logging::Logger("test"),
        platform::async::ThreadPool::shared());
    auto popup = std::make_shared<viewer::PopupWindowController>();
    manager->configure(viewerManager, popup);
    popup->configure(
        viewerManager,
        manager,
        std::make_shared<viewer::NotificationBoxViewControllerFactory>(
            std::make_shared<viewer::ViewerUtility>(), folder.path(), clock));
    auto now = std::chrono::system_clock::now();
    manager->addFileJob(std::make_shared<protocols::FileJobItem>(
        "e", "broken.zip", ProtocolFileType::upload, ProtocolFileState::failed, now - 3min, 0));
    manager->addFileJob(std::make_shared<protocols::FileJobItem>(
        "s", "report.pdf", ProtocolFileType::download, ProtocolFileState::completed, now - 2min, 100));
    manager->addFileJob(std::make_shared<protocols::FileJobItem>(
        "d", "video.mp4", ProtocolFileType::download, ProtocolFileState::inProgress, now - 1min, 10));
    manager->addPrintJob(std::make_shared<protocols::PrintJobItem>("print-1", now));
    popup->showNotificationWindow();
    manager->updateFileJob(std::make_shared<protocols::FileJobItem>(
        "d", "video.mp4", ProtocolFileType::download, ProtocolFileState::inProgress, now - 1min, 42));

    auto box =
        std::dynamic_pointer_cast<viewer::NotificationBoxViewController>(popup->getWindow()->contentViewController());
    ASSERT_TRUE(box);
    ASSERT_EQ(box->subViews().size(), 4u);
    EXPECT_TRUE(popup->getWindow()->isVisible());
    EXPECT_EQ(popup->getWindow()->parentWindow(), viewerManager->streamingWindow.get());
    auto progress = box->subViews().at("d");
    EXPECT_EQ(progress->progressLabel->stringValue(), "42%");
    EXPECT_TRUE(runMainUntil(
        [&] {
            auto *bar = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*progress->progressBar));
            return bar != nullptr && gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar)) > 0.41 &&
                   gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar)) < 0.43;
        },
        10s))
        << "the bar on screen stands at 42 %";

    auto print = box->subViews().at("print-1");
    auto *dropDown = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*print->actionDropdown));
    ASSERT_NE(dropDown, nullptr);
    GListModel *model = gtk_drop_down_get_model(GTK_DROP_DOWN(dropDown));
    ASSERT_EQ(g_list_model_get_n_items(model), 4u);
    std::vector<std::string> titles;
    for (guint i = 0; i < 4; ++i) {
        titles.emplace_back(gtk_string_list_get_string(GTK_STRING_LIST(model), i));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Actions", "Print", "Download", "Discard"}));
    auto *icon = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*box->subViews().at("e")->imageLabel));
    ASSERT_NE(icon, nullptr);
    GFile *iconFile = gtk_picture_get_file(GTK_PICTURE(icon));
    ASSERT_NE(iconFile, nullptr) << "the error icon on screen";
    EXPECT_EQ(popup->getWindow()->contentSize(), (ui::Size{650, 420})) << "the window takes the box's size";
    EXPECT_TRUE(snapshot(*popup->getWindow(), "notification-box.png"));

    // Choosing Discard on screen reaches the printer and removes the card.
    printer->scriptDiscard(std::nullopt);
    gtk_drop_down_set_selected(GTK_DROP_DOWN(dropDown), 3);
    EXPECT_TRUE(runMainUntil([&] { return printer->calls() == std::vector<std::string>{"discardFile print-1"}; }, 10s));
    EXPECT_EQ(box->subViews().count("print-1"), 0u);
}

TEST_F(NotificationsOnScreenTest, ShowsACountingAlertOverTheStreamingWindow) {
    auto alert = std::make_shared<viewer::SessionAlertWindowController>();
    alert->configure(viewerManager, std::make_shared<viewer::SessionAlertBoxViewControllerFactory>(clock));
    alert->showSessionAlertWindow(std::make_shared<viewer::ViewerInfoJobItem>(
        "idle", "Session ending", "Your session ends in", true, 300, std::chrono::system_clock::now(), std::nullopt));
    clock.advance(2s);
    auto box = std::dynamic_pointer_cast<viewer::SessionAlertBoxViewController>(
        alert->getSessionAlertWindow()->contentViewController());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->messageTextField->stringValue(), "Session ending\r\nYour session ends in 4:59");
    auto *label = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*box->messageTextField));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(label))), "Session ending\r\nYour session ends in 4:59");
    EXPECT_TRUE(alert->getSessionAlertWindow()->isVisible());
    EXPECT_EQ(alert->getSessionAlertWindow()->parentWindow(), viewerManager->streamingWindow.get());
    EXPECT_TRUE(snapshot(*alert->getSessionAlertWindow(), "session-alert.png"));
    box->onCloseButtonClicked();
    EXPECT_FALSE(alert->getSessionAlertWindow()->isVisible());
}

TEST_F(NotificationsOnScreenTest, PrintsAThreePagePdfThroughGtksPrintToFileBackend) {
    auto in = folder.path() / "received.pdf";
    auto out = folder.path() / "printed.pdf";
    viewer::testsupport::writePdf(in, {"first page alpha", "second page beta", "third page gamma"});
    // Only the file back end: without a CUPS server the printer search would wait for the CUPS one.
    g_object_set(gtk_settings_get_default(), "gtk-print-backends", "file", nullptr);
    // The print dialog's stand-in prints with the test's settings, at once.
    ui::PrintOperation::setResponder([&](ui::PrintOperation &operation) {
        ui::PrintInfo info = operation.printInfo();
        info.settings["printer"] = "Print to File";
        info.settings["output-file-format"] = "pdf";
        gchar *uri = g_filename_to_uri(out.c_str(), nullptr, nullptr);
        info.settings["output-uri"] = uri;
        g_free(uri);
        ui::PrintOperation toFile(operation.document(), info, operation.scalingMode(), operation.autoRotate());
        int answer = ui::gtk::runPrintOperation(toFile, false);
        return answer == 0 ? ui::PrintOperation::Result::printed : ui::PrintOperation::Result::failed;
    });
    auto utility = std::make_shared<viewer::ViewerUtility>();
    auto manager = std::make_shared<viewer::NotificationManager>(
        utility, platform::logging::Logger("test"), platform::async::ThreadPool::shared());
    manager->printDocument(in);
    EXPECT_FALSE(std::filesystem::exists(in)) << "the received file is deleted after printing";
    ASSERT_TRUE(runMainUntil(
        [&] { return run("pdfinfo '" + out.string() + "' 2>/dev/null").find("Pages:") != std::string::npos; }, 30s));
    std::string info = run("pdfinfo '" + out.string() + "'");
    auto pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    EXPECT_EQ(std::stoi(info.substr(pages + 6)), 3) << info;
    std::string text = run("pdftotext -layout '" + out.string() + "' -");
    auto a = text.find("first page alpha");
    auto b = text.find("second page beta");
    auto c = text.find("third page gamma");
    ASSERT_NE(a, std::string::npos) << text;
    ASSERT_NE(b, std::string::npos) << text;
    ASSERT_NE(c, std::string::npos) << text;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 3) << "one sheet per page";
}

} // namespace
