/*
 * Runs notification windows, the session alert and PDF printing against a real GTK display, and
 * checks the toolkit-neutral view model together with the native widgets behind it. The fixture
 * installs the GTK backend before it creates the streaming window that serves as parent, and the
 * tests then build their controllers around the shared viewer manager and scripted printer. Native
 * widgets may catch up with the model later, so such checks poll through runMainUntil with a time
 * limit. Window tests leave PNG snapshots in the output directory, while the printing test reads
 * its result back with poppler's command-line tools.
 */
#include "viewer/ViewerInfoJobItem.h"
#include "viewer/ViewerUtility.h"
#include "viewer/notifications/NotificationBoxViewController.h"
#include "viewer/notifications/NotificationManager.h"
#include "viewer/notifications/PopupWindowController.h"
#include "viewer/notifications/SessionAlertBoxViewController.h"
#include "viewer/notifications/SessionAlertWindowController.h"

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

#include "X11Desktop.h"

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
    // The deleter closes the pipe on every return path and waits for the child. Its exit status is
    // dropped, so callers can judge a command only by its output: a failed start and a silent
    // command both give an empty string.
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        return out;
    }
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    // fread returns 0 both at the end of the stream and on a read error, so either ends the loop
    // with what was read so far. Appending by count keeps the form feeds and any zero bytes
    // intact.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) {
        out.append(buffer.data(), n);
    }
    return out;
}

// googletest builds a new fixture object for each test, but the backend, the main bundle, the
// print responder and the application's window list are process-wide. That is why TearDown resets
// them instead of relying on destructors.
class NotificationsOnScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here leaves SetUp and skips the test body, yet TearDown still runs, so
        // TearDown must cope with a fixture that has no windows.
        ASSERT_TRUE(ui::gtk::GtkBackend::install()) << "no display: run under platform/testing/run-xvfb.sh";
        std::filesystem::create_directories(QUORVEL_GUI_OUTPUT);
        platform::foundation::Bundle::setMain(platform::foundation::Bundle::atPath(QUORVEL_VIEWER_RESOURCES_PARENT));
        viewerManager->streamingWindow = std::make_shared<ui::Window>(ui::Rect{{100, 100}, {900, 600}});
        viewerManager->streamingWindow->setTitle("Streaming");
        viewerManager->streamingWindow->makeKeyAndOrderFront();
        viewerManager->printer = printer;
    }
    void TearDown() override {
        // The printing test's responder captures that test's locals by reference. They are gone by
        // the time TearDown runs, so the responder must not outlive the test.
        ui::PrintOperation::setResponder(nullptr);
        for (auto &window : ui::Application::shared().windows()) {
            window->close();
        }
        platform::foundation::Bundle::setMain(nullptr);
    }

    // Retries until the backend can save the window, for at most 20 s. The old PNG is removed
    // first so that a picture from an earlier run can't pass the size check, and file_size, which
    // throws for a missing file, is reached only after a successful save.
    bool snapshot(ui::Window &window, const char *name) {
        auto png = std::filesystem::path(QUORVEL_GUI_OUTPUT) / name;
        std::filesystem::remove(png);
        return runMainUntil([&] { return ui::gtk::GtkBackend::saveSnapshot(window, png); }, 20s) &&
               std::filesystem::file_size(png) > 0;
    }

    // Handed to the box factories in place of a real clock, so a test moves the countdown with
    // advance() instead of sleeping.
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
    // The jobs get times one minute apart, from the failed upload three minutes ago to the print
    // job now, so no two cards tie on age.
    auto now = std::chrono::system_clock::now();
    manager->addFileJob(std::make_shared<protocols::FileJobItem>(
        "e", "broken.zip", ProtocolFileType::upload, ProtocolFileState::failed, now - 3min, 0));
    manager->addFileJob(std::make_shared<protocols::FileJobItem>(
        "s", "report.pdf", ProtocolFileType::download, ProtocolFileState::completed, now - 2min, 100));
    manager->addFileJob(std::make_shared<protocols::FileJobItem>(
        "d", "video.mp4", ProtocolFileType::download, ProtocolFileState::inProgress, now - 1min, 10));
    manager->addPrintJob(std::make_shared<protocols::PrintJobItem>("print-1", now));
    popup->showNotificationWindow();
    // Reuses the id "d" once the window is already showing, which exercises the update of an
    // existing card from 10 to 42 percent. The count of four below also shows that the update
    // added no fifth card.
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
    // GTK keeps progress as a fraction from 0 to 1, so 42 percent is 0.42. The open range 0.41 to
    // 0.43 allows for rounding but excludes the 0.10 the job started with. A control that doesn't
    // exist yet counts as not ready.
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
    // Fatal because the loop below reads four entries by index: past the end GTK returns null,
    // from which a std::string must not be built.
    ASSERT_EQ(g_list_model_get_n_items(model), 4u);
    std::vector<std::string> titles;
    for (guint i = 0; i < 4; ++i) {
        titles.emplace_back(gtk_string_list_get_string(GTK_STRING_LIST(model), i));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Actions", "Print", "Download", "Discard"}));
    auto *icon = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*box->subViews().at("e")->imageLabel));
    ASSERT_NE(icon, nullptr);
    // A GtkPicture has a file only when its image was set from one, so a non-null result shows
    // that the icon came from a file and not from an empty picture.
    GFile *iconFile = gtk_picture_get_file(GTK_PICTURE(icon));
    ASSERT_NE(iconFile, nullptr) << "the error icon on screen";
    EXPECT_EQ(popup->getWindow()->contentSize(), (ui::Size{650, 420})) << "the window takes the box's size";
    EXPECT_TRUE(snapshot(*popup->getWindow(), "notification-box.png"));

    // Choosing Discard on screen reaches the printer and removes the card.
    printer->scriptDiscard(std::nullopt);
    // Index 3 is Discard, counting from the "Actions" heading at 0. The printer's answer has to be
    // scripted before this line, since the selection is what triggers the call.
    gtk_drop_down_set_selected(GTK_DROP_DOWN(dropDown), 3);
    // Compares the whole call list, so a repeated discard, or a call for another job, fails the
    // test as well.
    EXPECT_TRUE(runMainUntil([&] { return printer->calls() == std::vector<std::string>{"discardFile print-1"}; }, 10s));
    EXPECT_EQ(box->subViews().count("print-1"), 0u);
}

// More cards than the box's column shows: its scroll view has bars, a turn of the mouse wheel over it scrolls the
// model's clip view, and the model's scroll back to the top reaches the screen.
TEST_F(NotificationsOnScreenTest, ACardColumnTallerThanTheBoxScrollsByTheWheelWithItsBars) {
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
    const auto now = std::chrono::system_clock::now();
    // Job i is dated 7 - i minutes ago: f0 is seven minutes old and f6 one minute old, so the last
    // one added is the newest.
    for (int i = 0; i < 7; ++i) {
        manager->addFileJob(std::make_shared<protocols::FileJobItem>(
            "f" + std::to_string(i),
            "file-" + std::to_string(i) + ".txt",
            ProtocolFileType::download,
            ProtocolFileState::completed,
            now - std::chrono::minutes(7 - i),
            100));
    }
    popup->showNotificationWindow();
    auto box =
        std::dynamic_pointer_cast<viewer::NotificationBoxViewController>(popup->getWindow()->contentViewController());
    ASSERT_TRUE(box && box->scrollView);
    auto clip = box->scrollView->contentView();
    const double documentHeight = clip->documentView()->frame().size.height;
    const double visibleHeight = clip->frame().size.height;
    // The 200 units of spare height leave room for the wheel step below, which must move the view
    // by more than 50.
    ASSERT_GT(documentHeight, visibleHeight + 200) << "the column is taller than the box";
    // The model measures its origin from the bottom of the document. With a document of 900 and a
    // visible height of 400, the top is at 500 and the bottom at 0, whereas GTK's adjustment reads
    // 0 at the top.
    EXPECT_EQ(clip->boundsOrigin().y, documentHeight - visibleHeight) << "the newest card, at the top, shown";

    GtkScrolledWindow *scrolled = nullptr;
    ASSERT_TRUE(runMainUntil(
        [&] {
            auto *control = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*box->stackView));
            GtkWidget *ancestor =
                control != nullptr ? gtk_widget_get_ancestor(control, GTK_TYPE_SCROLLED_WINDOW) : nullptr;
            if (ancestor == nullptr) {
                // A plain view has no control of its own: the scrolled window is the clip view's.
                auto *window = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(*popup->getWindow()));
                // Searches the widget tree depth first with an explicit stack and stops at the
                // first scrolled window it meets.
                std::vector<GtkWidget *> todo{window};
                while (!todo.empty() && ancestor == nullptr) {
                    GtkWidget *w = todo.back();
                    todo.pop_back();
                    if (GTK_IS_SCROLLED_WINDOW(w)) {
                        ancestor = w;
                    }
                    for (GtkWidget *c = gtk_widget_get_first_child(w); c != nullptr;
                         c = gtk_widget_get_next_sibling(c)) {
                        todo.push_back(c);
                    }
                }
            }
            scrolled = ancestor != nullptr ? GTK_SCROLLED_WINDOW(ancestor) : nullptr;
            // The adjustment's numbers mean something only after layout, so the wait also requires
            // a mapped widget and a range that covers the whole document.
            return scrolled != nullptr && gtk_widget_get_mapped(ancestor) &&
                   gtk_adjustment_get_upper(gtk_scrolled_window_get_vadjustment(scrolled)) >= documentHeight;
        },
        10s))
        << "no scrolled window over the whole column";
    GtkAdjustment *vertical = gtk_scrolled_window_get_vadjustment(scrolled);
    EXPECT_EQ(gtk_adjustment_get_value(vertical), 0) << "at the top";
    EXPECT_EQ(gtk_adjustment_get_page_size(vertical), visibleHeight);

    // The wheel turned down over the column (button 5, three notches).
    const auto at = viewer::guitests::screenOrigin(GTK_WIDGET(scrolled));
    // X delivers wheel events to the window under the pointer, so the pointer must be over the
    // column before the buttons are sent.
    viewer::guitests::movePointer(
        at.x + gtk_widget_get_width(GTK_WIDGET(scrolled)) / 2, at.y + gtk_widget_get_height(GTK_WIDGET(scrolled)) / 2);
    for (int notch = 0; notch < 3; ++notch) {
        viewer::guitests::pressButton(5, true);
        viewer::guitests::pressButton(5, false);
    }
    // Scrolling down lowers the model's origin. In the 900 by 400 example it must fall from 500 to
    // below 450.
    ASSERT_TRUE(runMainUntil([&] { return clip->boundsOrigin().y < documentHeight - visibleHeight - 50; }, 10s))
        << "the model's clip view stayed at " << clip->boundsOrigin().y;
    // Converts between the two directions: an origin of 430 in that example corresponds to 900 -
    // 400 - 430 = 70 in GTK, give or take one unit.
    EXPECT_NEAR(gtk_adjustment_get_value(vertical), documentHeight - visibleHeight - clip->boundsOrigin().y, 1);
    GtkWidget *bar = gtk_scrolled_window_get_vscrollbar(scrolled);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(bar)) << "a vertical scroll bar";
    (void)runMainUntil([] { return false; }, 200ms); // drawn, the bar still shown from the scroll
    EXPECT_TRUE(snapshot(*popup->getWindow(), "notification-box-scrolled.png"));

    // The model scrolls back to the newest card: the scrolled window follows.
    std::dynamic_pointer_cast<viewer::FlippedClipView>(clip)->scrollToFlippedPoint({0, 0});
    // The wheel has already moved the adjustment away from 0, so reaching 0 again proves that the
    // model's scroll came through to the widget.
    EXPECT_TRUE(runMainUntil([&] { return gtk_adjustment_get_value(vertical) == 0; }, 10s))
        << gtk_adjustment_get_value(vertical);
    popup->closeNotificationWindow();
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
    // The job starts at 300 seconds, or 5:00. After the two-second advance the text is expected to
    // read 4:59, which is 299 seconds left.
    EXPECT_EQ(box->messageTextField->stringValue(), "Session ending\r\nYour session ends in 4:59");
    auto *label = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*box->messageTextField));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(label))), "Session ending\r\nYour session ends in 4:59");
    EXPECT_TRUE(alert->getSessionAlertWindow()->isVisible());
    EXPECT_EQ(alert->getSessionAlertWindow()->parentWindow(), viewerManager->streamingWindow.get());
    EXPECT_TRUE(snapshot(*alert->getSessionAlertWindow(), "session-alert.png"));
    box->onCloseButtonClicked();
    // The controller must still hand out its window after closing, because the pointer is
    // dereferenced here.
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
        // The URI is allocated by GLib and owned by the caller, hence the g_free.
        // g_filename_to_uri needs an absolute path.
        gchar *uri = g_filename_to_uri(out.c_str(), nullptr, nullptr);
        info.settings["output-uri"] = uri;
        g_free(uri);
        // Builds a second operation from the same document, scaling and rotation, because the file
        // settings were added to a local copy of the print info.
        ui::PrintOperation toFile(operation.document(), info, operation.scalingMode(), operation.autoRotate());
        int answer = ui::gtk::runPrintOperation(toFile, false);
        return answer == 0 ? ui::PrintOperation::Result::printed : ui::PrintOperation::Result::failed;
    });
    auto utility = std::make_shared<viewer::ViewerUtility>();
    auto manager = std::make_shared<viewer::NotificationManager>(
        utility, platform::logging::Logger("test"), platform::async::ThreadPool::shared());
    manager->printDocument(in);
    EXPECT_FALSE(std::filesystem::exists(in)) << "the received file is deleted after printing";
    // The output may not be complete when printDocument returns. A missing or half-written PDF
    // gives no "Pages:" line, so the poll goes on, and the reader's complaints in the meantime are
    // discarded.
    ASSERT_TRUE(runMainUntil(
        [&] { return run("pdfinfo '" + out.string() + "' 2>/dev/null").find("Pages:") != std::string::npos; }, 30s));
    std::string info = run("pdfinfo '" + out.string() + "'");
    auto pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    // "Pages:" is six characters long. std::stoi skips the padding after it and stops at the
    // line's end, so "Pages:   3" gives 3.
    EXPECT_EQ(std::stoi(info.substr(pages + 6)), 3) << info;
    std::string text = run("pdftotext -layout '" + out.string() + "' -");
    auto a = text.find("first page alpha");
    auto b = text.find("second page beta");
    auto c = text.find("third page gamma");
    // These checks must precede the order comparison: npos is the largest value, so a missing
    // third text would otherwise pass as coming last.
    ASSERT_NE(a, std::string::npos) << text;
    ASSERT_NE(b, std::string::npos) << text;
    ASSERT_NE(c, std::string::npos) << text;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    // pdftotext ends each page with a form feed, so three pages give three, and an extra blank
    // sheet would give a fourth.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 3) << "one sheet per page";
}

} // namespace
