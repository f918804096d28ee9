// The file storage window on a real display: its table sorted by a header's sorter, a row chosen and the context
// menu opened by a right click (a screenshot), and a name typed into a cell reaching the simulator's instance.
#include "viewer/ViewerConfiguration.h"
#include "viewer/filestorage/FileStorageManagerViewController.h"
#include "viewer/filestorage/FileStorageManagerWindowController.h"

#include "support/FakeTarnikViewerDelegate.h"
#include "support/FakeViewerManager.h"
#include "support/FakeViewerWindows.h"
#include "support/ScriptedFileStorage.h"
#include "support/SimulatorViewerSession.h"

#include "platform/async/SyncWait.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GtkBackend.h"

#include "OnScreenInput.h"
#include "X11Desktop.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
namespace desktop = viewer::guitests;
using platform::async::runMainUntil;
using Strings = std::vector<std::string>;
using Item = platform::mivo::FilestorageItem;

// Linux input codes of the keys typed.
constexpr unsigned keyEscape = 1;
constexpr unsigned keyLeftCtrl = 29;
constexpr unsigned keyA = 30;
constexpr unsigned keyEnter = 28;

// The first mapped widget below |root| (itself included) that |match| accepts, depth first.
GtkWidget *findWidget(GtkWidget *root, const std::function<bool(GtkWidget *)> &match) {
    // An unmapped widget ends the search of its whole branch, so labels in a closed popover never
    // match. A null root gives null too, so callers can poll for widgets that do not exist yet.
    if (root == nullptr || !gtk_widget_get_mapped(root)) {
        return nullptr;
    }
    if (match(root)) {
        return root;
    }
    for (GtkWidget *child = gtk_widget_get_first_child(root); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget *found = findWidget(child, match)) {
            return found;
        }
    }
    return nullptr;
}

// The text must match exactly. Null means that no mapped label shows it now, which the tests use
// both ways: waiting for a row to appear and for one to go. A column view builds widgets only for
// rows near its visible part, so a row far down is not found although the model holds it.
GtkWidget *labelShowing(GtkWidget *root, const std::string &text) {
    return findWidget(root, [&](GtkWidget *w) { return GTK_IS_LABEL(w) && text == gtk_label_get_text(GTK_LABEL(w)); });
}

// The table's native control is the scrolled window and the column view is its child. The result
// is null as long as there is no native control, which lets show() poll it.
GtkColumnView *columnViewOf(ui::TableView &table) {
    auto *scrolled = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(table));
    return scrolled != nullptr ? GTK_COLUMN_VIEW(gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(scrolled)))
                               : nullptr;
}

// The whole screen as a PNG.
bool saveScreen(const std::filesystem::path &png) {
    constexpr unsigned width = 1280;
    constexpr unsigned height = 800;
    const auto pixels = desktop::grabScreen(0, 0, width, height);
    // A grab of any other size, an empty one included, counts as a failure, so the loop and the
    // texture below can rely on exactly width * height pixels.
    if (pixels.size() != width * height) {
        return false;
    }
    std::vector<guint8> rgb;
    rgb.reserve(pixels.size() * 3);
    // Each pixel is 0xRRGGBB in one integer and the casts keep the low byte of each shift:
    // 0x336699 gives 0x33, 0x66, 0x99.
    for (std::uint32_t p : pixels) {
        rgb.push_back(static_cast<guint8>(p >> 16));
        rgb.push_back(static_cast<guint8>(p >> 8));
        rgb.push_back(static_cast<guint8>(p));
    }
    // g_bytes_new copies the buffer. The rows are packed without padding, so the stride is 1280 *
    // 3 = 3840 bytes. Texture and bytes are each released once, after the PNG is written.
    GBytes *bytes = g_bytes_new(rgb.data(), rgb.size());
    GdkTexture *texture = gdk_memory_texture_new(width, height, GDK_MEMORY_R8G8B8, bytes, width * 3);
    const bool saved = gdk_texture_save_to_png(texture, png.c_str());
    g_object_unref(texture);
    g_bytes_unref(bytes);
    return saved;
}

// A manager whose storage is a script and whose two file permissions are both granted. The storage
// is public so that a test can fill its folders before show() lists the root.
class StorageViewer final : public viewer::testsupport::FakeViewerManager {
public:
    std::shared_ptr<viewer::testsupport::ScriptedFileStorage> storage =
        std::make_shared<viewer::testsupport::ScriptedFileStorage>();
    std::shared_ptr<protocols::FileStorage> getFileStorage() override { return storage; }
    std::pair<bool, bool> getFilePermissions() override { return {true, true}; }
};

// Each test makes its manager and its folders first, then calls show(), which sets table and view;
// neither may be used before that. The controller exists from construction on.
class FileBrowserOnScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui::gtk::GtkBackend::install()) << "no display: run under platform/testing/run-xvfb.sh";
        ASSERT_TRUE(runMainUntil(desktop::windowManagerRunning, 20s))
            << "no window manager: openbox runs beside the tests";
        std::filesystem::create_directories(QUORVEL_GUI_OUTPUT);
        // The toolbar's images.
        platform::foundation::Bundle::setMain(platform::foundation::Bundle::atPath(QUORVEL_VIEWER_RESOURCES_PARENT));
    }
    // Shows the window over |manager| and waits until the row |name| is drawn.
    void show(const std::shared_ptr<viewer::IViewerManager> &manager, const std::string &name) {
        table = viewer::FileStorageManagerViewController::create(manager, notifications);
        controller->configure(manager, table);
        controller->onStart(false);
        ASSERT_TRUE(controller->showWindow({800, 600}));
        ASSERT_TRUE(runMainUntil([&] { return controller->window()->isKeyWindow(); }, 20s));
        // The condition itself stores the pointer, so view is set exactly when the wait succeeds.
        // The next wait searches below it and therefore has to come after.
        ASSERT_TRUE(runMainUntil([&] { return (view = columnViewOf(*table->tableView())) != nullptr; }, 20s));
        ASSERT_TRUE(runMainUntil([&] { return labelShowing(GTK_WIDGET(view), name) != nullptr; }, 20s));
    }
    // This also runs when SetUp or the test body stopped at a failed ASSERT, so it touches only
    // the controller, which is made with the fixture, and not table or view.
    void TearDown() override { controller->closeWindow(); }

    std::shared_ptr<viewer::testsupport::FakeNotificationManager> notifications =
        std::make_shared<viewer::testsupport::FakeNotificationManager>();
    std::shared_ptr<viewer::FileStorageManagerViewController> table;
    std::shared_ptr<viewer::FileStorageManagerWindowController> controller =
        std::make_shared<viewer::FileStorageManagerWindowController>();
    // Borrowed from the table's widgets without a reference of its own, so it is good only while
    // the window's controls live.
    GtkColumnView *view = nullptr;
};

TEST_F(FileBrowserOnScreenTest, AFolderSortedBySizeWithARowsContextMenuOpen) {
    auto manager = std::make_shared<StorageViewer>();
    manager->delegate = std::make_shared<viewer::testsupport::FakeTarnikViewerDelegate>();
    // A constant time instead of the clock's, so the rows and the screenshot are the same in every
    // run.
    const auto now = std::chrono::system_clock::time_point(std::chrono::milliseconds(1718445600000));
    // The root allows no changes: the files are in a folder of it.
    manager->storage->folders[""] = {{Item::kFolder, "Work", std::nullopt, now, 0}};
    // Deliberately not in order of size, so that the sort below has to move rows. The video's size
    // is 5 * 2^30 = 5368709120 bytes, beyond 32 bits; without the ull suffix the shift would
    // overflow an int.
    manager->storage->folders["Work"] = {
        {Item::kFolder, "Work/Projects", std::nullopt, now, 0},
        {Item::kFile, "Work/budget.xlsx", std::nullopt, now, 1536},
        {Item::kFile, "Work/video.mp4", std::nullopt, now, 5ull << 30},
        {Item::kFile, "Work/notes.txt", std::nullopt, now, 12},
        {Item::kFile, "Work/report.pdf", std::nullopt, now, 250000},
    };
    show(manager, "Work");
    table->openFolder("Work");
    ASSERT_TRUE(runMainUntil([&] { return labelShowing(GTK_WIDGET(view), "video.mp4") != nullptr; }, 20s));

    // The size header's sorter, as a click on it sets it: the table orders its rows by size.
    GListModel *columns = gtk_column_view_get_columns(view);
    // g_list_model_get_item hands out a new reference, hence the unref after the sort is set; the
    // view keeps its own. Column 2 is the size column, which the descriptor expected below
    // confirms.
    auto *size = GTK_COLUMN_VIEW_COLUMN(g_list_model_get_item(columns, 2));
    gtk_column_view_sort_by_column(view, size, GTK_SORT_ASCENDING);
    g_object_unref(size);
    EXPECT_EQ(table->tableView()->sortDescriptors(), (std::vector<ui::SortDescriptor>{{"size", true}}));
    Strings order;
    for (const auto &item : table->filteredItems()) {
        order.push_back(item.path());
    }
    // By size: 0 for the folder, then 12, 1536, 250000 and 5368709120. This puts budget.xlsx at
    // index 2, the row selected and clicked below.
    EXPECT_EQ(
        order, (Strings{"Work/Projects", "Work/notes.txt", "Work/budget.xlsx", "Work/report.pdf", "Work/video.mp4"}));
    // 250000 bytes are shown in units of 1000, giving 250 KB. Waiting for the label shows that the
    // cells, and not only the model, are there.
    ASSERT_TRUE(runMainUntil([&] { return labelShowing(GTK_WIDGET(view), "250 KB") != nullptr; }, 10s));

    // The user chooses a row and right-clicks it: the menu opens with what a file allows.
    gtk_selection_model_select_item(gtk_column_view_get_model(view), 2, TRUE);
    // TRUE in the call above drops any earlier selection, so exactly one index is expected. It
    // counts in the sorted order, where 2 is budget.xlsx.
    EXPECT_EQ(table->tableView()->selectedRowIndexes(), std::set<int>{2});
    (void)runMainUntil([] { return false; }, 500ms); // the rows laid out anew after the sort
    // Looked up only after the pause: the sort moves rows and may reuse their labels, so a widget
    // or position taken earlier could belong to another file.
    GtkWidget *name = labelShowing(GTK_WIDGET(view), "budget.xlsx");
    ASSERT_TRUE(name);
    const auto at = desktop::screenOrigin(name);
    // The pointer has to be over the row before the button goes down, since the X server delivers
    // the press to whatever lies under it. The small offset from the label's corner lands inside
    // the name. Button 3 is the right one.
    desktop::movePointer(at.x + 10, at.y + 5);
    desktop::pressButton(3, true);
    desktop::pressButton(3, false);
    GtkWidget *popover = nullptr;
    // A popover is a child in the widget tree although it has a surface of its own, so the search
    // starts at the view. As findWidget skips unmapped widgets, only an open menu is found.
    ASSERT_TRUE(runMainUntil(
        [&] {
            popover = findWidget(GTK_WIDGET(view), [](GtkWidget *w) { return GTK_IS_POPOVER_MENU(w); });
            return popover != nullptr;
        },
        10s));
    Strings shown;
    for (const auto &item : table->tableView()->menu()->items) {
        if (!item->hidden) {
            shown.push_back(item->title);
        }
    }
    EXPECT_EQ(shown, (Strings{"translated:Download", "translated:Rename", "translated:Delete"}));
    // A right click on a row that is already selected must leave the selection as it was.
    EXPECT_EQ(table->tableView()->selectedRowIndexes(), std::set<int>{2});
    ASSERT_TRUE(runMainUntil([&] { return labelShowing(popover, "translated:Rename") != nullptr; }, 10s));
    (void)runMainUntil([] { return false; }, 300ms); // a few frames, so that everything is drawn
    // The screen is grabbed, not the window, because the open menu would be missing from a picture
    // of the window alone.
    EXPECT_TRUE(saveScreen(std::filesystem::path(QUORVEL_GUI_OUTPUT) / "file-browser.png"));
    desktop::tapKey(keyEscape);
    EXPECT_TRUE(runMainUntil([&] { return !gtk_widget_get_mapped(popover); }, 10s));
}

// The window manager lists the window by its title; the toolbar's search field, typed into, filters the table;
// emptied by the window, it shows every row again, and a late row the model asks for is scrolled into view.
TEST_F(FileBrowserOnScreenTest, TheToolbarsSearchFieldFiltersTheTableAndALateRowIsScrolledTo) {
    auto manager = std::make_shared<StorageViewer>();
    manager->delegate = std::make_shared<viewer::testsupport::FakeTarnikViewerDelegate>();
    const auto now = std::chrono::system_clock::time_point(std::chrono::milliseconds(1718445600000));
    manager->storage->folders[""] = {{Item::kFolder, "Work", std::nullopt, now, 0}};
    auto &work = manager->storage->folders["Work"];
    // Two digits keep the order of the names equal to that of the numbers, so row 75 is
    // sheet-75.txt. With the two reports the folder has 82 entries.
    for (int i = 0; i < 80; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "sheet-%02d.txt", i);
        work.push_back({Item::kFile, std::string("Work/") + name, std::nullopt, now, 100});
    }
    work.push_back({Item::kFile, "Work/report-2023.pdf", std::nullopt, now, 100});
    work.push_back({Item::kFile, "Work/report-2024.pdf", std::nullopt, now, 100});
    show(manager, "Work");
    table->openFolder("Work");
    ASSERT_TRUE(runMainUntil([&] { return labelShowing(GTK_WIDGET(view), "sheet-00.txt") != nullptr; }, 20s));
    auto *native = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(*controller->window()));
    const auto name = desktop::windowManagerName(native);
    EXPECT_NE(name.find("WM_NAME"), std::string::npos) << name;
    EXPECT_NE(name.find("= \"translated:File Manager\""), std::string::npos) << name;

    GtkWidget *search = nullptr;
    ASSERT_TRUE(runMainUntil(
        [&] {
            // The search starts at the window, as the toolbar lies outside the column view. A
            // mapped entry may not have its size yet, and the click below is computed from its
            // width, so a width above 0 is awaited too.
            search = findWidget(native, [](GtkWidget *w) { return GTK_IS_SEARCH_ENTRY(w); });
            return search != nullptr && gtk_widget_get_width(search) > 0;
        },
        10s))
        << "no search field in the toolbar";
    EXPECT_GE(gtk_widget_get_width(search), 180) << "about the field's own width";
    const auto at = desktop::screenOrigin(search);
    desktop::click(at.x + gtk_widget_get_width(search) / 2, at.y + gtk_widget_get_height(search) / 2);
    ASSERT_TRUE(runMainUntil(
        [&] {
            // A GTK entry gives the focus to the text widget inside it, so a descendant counts as
            // well as the entry itself. Keys typed before this holds would go elsewhere.
            GtkWidget *focus = gtk_root_get_focus(gtk_widget_get_root(search));
            return focus != nullptr && (focus == search || gtk_widget_is_ancestor(focus, search));
        },
        10s))
        << "the search field never had the keyboard";
    desktop::typeText("report");
    EXPECT_TRUE(runMainUntil(
        [&] {
            // The count alone speaks only for the model; the two labels show that the view has
            // followed, with a sheet gone and a report drawn.
            return table->filteredItems().size() == 2 && labelShowing(GTK_WIDGET(view), "sheet-00.txt") == nullptr &&
                   labelShowing(GTK_WIDGET(view), "report-2024.pdf") != nullptr;
        },
        10s))
        << table->filteredItems().size() << " rows shown";
    EXPECT_EQ(std::string(gtk_editable_get_text(GTK_EDITABLE(search))), "report") << "typed text kept";
    (void)runMainUntil([] { return false; }, 300ms); // drawn
    EXPECT_TRUE(saveScreen(std::filesystem::path(QUORVEL_GUI_OUTPUT) / "file-browser-search.png"));

    // The window empties its search field after a listing; the entry shows it and the table every row again.
    controller->folderDidChange(*table);
    EXPECT_TRUE(runMainUntil(
        [&] {
            return std::string(gtk_editable_get_text(GTK_EDITABLE(search))).empty() &&
                   labelShowing(GTK_WIDGET(view), "sheet-00.txt") != nullptr;
        },
        10s));
    ASSERT_EQ(table->filteredItems().size(), 82u);
    GtkAdjustment *scroll = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
    // Starting from the very top makes a value above 0 later on proof that the call below
    // scrolled.
    EXPECT_EQ(gtk_adjustment_get_value(scroll), 0);
    table->tableView()->scrollRowToVisible(75);
    GtkWidget *late = nullptr;
    ASSERT_TRUE(runMainUntil(
        [&] {
            // Finding the label is not enough, since the view also keeps widgets for rows just
            // outside its visible part. The bounds are taken relative to the scrolled window: a
            // label 20 high in a table 400 high passes at y 380 and fails at 381.
            late = labelShowing(GTK_WIDGET(view), "sheet-75.txt");
            if (late == nullptr || gtk_adjustment_get_value(scroll) <= 0) {
                return false;
            }
            // Wholly inside the table's visible part.
            graphene_rect_t bounds;
            auto *scrolled = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*table->tableView()));
            return gtk_widget_compute_bounds(late, scrolled, &bounds) && bounds.origin.y >= 0 &&
                   bounds.origin.y + bounds.size.height <= gtk_widget_get_height(scrolled);
        },
        10s))
        << "row 75 not in view; scrolled to " << gtk_adjustment_get_value(scroll);
    (void)runMainUntil([] { return false; }, 300ms); // drawn
    EXPECT_TRUE(saveScreen(std::filesystem::path(QUORVEL_GUI_OUTPUT) / "file-browser-late-row.png"));
}

TEST_F(FileBrowserOnScreenTest, ANameTypedIntoTheCellRenamesTheFileOnTheInstance) {
    auto delegate = std::make_shared<viewer::testsupport::FakeTarnikViewerDelegate>();
    viewer::testsupport::SimulatorViewerSession session(delegate);
    auto config = viewer::ViewerConfiguration::createDefault();
    // Set before start(), which is given this configuration.
    config->viewerUserSessionConfiguration.isUploadAllowed = true;
    config->viewerUserSessionConfiguration.isDownloadAllowed = true;
    const auto started = platform::async::syncWait(
        session.viewer->start(viewer::testsupport::SimulatorViewerSession::client(), config, false));
    ASSERT_TRUE(started.success);
    ASSERT_TRUE(runMainUntil([&] { return session.viewer->getFileStorage() != nullptr; }, 20s));
    // The file is put on the instance before show() opens the window, because show() waits for the
    // Docs row in the root's listing.
    viewer::testsupport::postToSimulator("instance/files", R"({"put": {"Docs/draft.txt": "words"}})");
    show(session.viewer, "Docs");
    table->openFolder("Docs");
    ASSERT_TRUE(runMainUntil([&] { return labelShowing(GTK_WIDGET(view), "draft.txt") != nullptr; }, 20s));
    // Typed keys go to the window that has the keyboard, so this one is brought forward and
    // awaited before any editing.
    controller->window()->makeKeyAndOrderFront();
    ASSERT_TRUE(runMainUntil([&] { return controller->window()->isKeyWindow(); }, 20s));

    table->tableView()->userSelectRows({0});
    controller->renameAction();
    GtkWidget *editor = nullptr;
    ASSERT_TRUE(runMainUntil(
        [&] {
            // Cells can hold editable labels that are not being edited, so only one in editing
            // mode counts. The focus must also be in it, or the keys sent next would miss the
            // cell.
            editor = findWidget(GTK_WIDGET(view), [](GtkWidget *w) {
                return GTK_IS_EDITABLE_LABEL(w) && gtk_editable_label_get_editing(GTK_EDITABLE_LABEL(w));
            });
            GtkWidget *focus = editor != nullptr ? gtk_root_get_focus(gtk_widget_get_root(editor)) : nullptr;
            return focus != nullptr && (focus == editor || gtk_widget_is_ancestor(focus, editor));
        },
        10s));
    // All of the old name chosen, the new one typed, Return.
    desktop::pressKey(keyLeftCtrl, true);
    // Ctrl is pressed and released by separate calls so that it is held while A is tapped. With
    // the whole name selected, the first letter typed replaces it.
    desktop::tapKey(keyA);
    desktop::pressKey(keyLeftCtrl, false);
    // The codes stand for key positions, not characters, so the name comes out as new.txt only
    // with a keyboard layout that has these letters in their US places.
    for (unsigned code : {49u, 18u, 17u, 52u, 20u, 45u, 20u}) { // n e w . t x t
        desktop::tapKey(code);
    }
    desktop::tapKey(keyEnter);
    // Asks the simulator and not the table, so it proves that the rename reached the instance. The
    // old name must be gone as well, which tells a rename from a copy.
    const auto renamed = [] {
        const auto files = viewer::testsupport::simulator().control("GET", "instance/files", {});
        return files.find("files")->find("Docs/new.txt") != nullptr &&
               files.find("files")->find("Docs/draft.txt") == nullptr;
    };
    EXPECT_TRUE(runMainUntil(renamed, 20s));
    EXPECT_TRUE(runMainUntil([&] { return labelShowing(GTK_WIDGET(view), "new.txt") != nullptr; }, 20s));
    // The session is local to this test and ends before TearDown runs, so the window is closed
    // here while its manager still exists. TearDown then calls closeWindow() again.
    controller->closeWindow();
}

} // namespace
