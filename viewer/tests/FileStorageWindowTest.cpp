// The file storage window around a scripted file table: its toolbar and actions menu, the permissions, the
// message view, the alerts and the tags.
#include "viewer/ToolbarItemTag.h"
#include "viewer/WindowControllerFactory.h"
#include "viewer/filestorage/FileStorageManagerViewController.h"
#include "viewer/filestorage/FileStorageManagerWindowController.h"

#include "support/FakeTarnikViewerDelegate.h"
#include "support/FakeViewerManager.h"
#include "support/FakeViewerWindows.h"

#include "platform/testing/RecordingHandler.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/SearchField.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

using namespace viewer;
using namespace viewer::testsupport;
using platform::logging::Level;
namespace ui = platform::ui;
using Strings = std::vector<std::string>;

// A file table that answers what a test sets and records what the window asks of it.
class ScriptedTable final : public ui::ViewController, public IFileStorageManagerViewController {
public:
    std::string folder;
    std::vector<std::string> forward;
    // The flags, as the fixtures below use them, stand for files only, folders only, a single item
    // and nothing selected. The default is an empty selection.
    ViewSelectionState selection{false, false, false, true};
    // The window controller that configure() registers here. Tests call it to play the table's
    // side of the conversation.
    std::shared_ptr<FileStorageManagerViewControllerDelegate> window;
    // The requests in the order they arrived. Tests compare the whole list, so an extra or swapped
    // call fails too.
    Strings calls;

    std::string currentFolder() const override { return folder; }
    std::vector<std::string> forwardStack() const override { return forward; }
    void setWindowDelegate(const std::shared_ptr<FileStorageManagerViewControllerDelegate> &d) override { window = d; }
    void goBack() override { calls.push_back("goBack"); }
    void goForward() override { calls.push_back("goForward"); }
    void uploadFiles() override { calls.push_back("uploadFiles"); }
    ViewSelectionState getSelectionState() override { return selection; }
    void showRootFolder() override { calls.push_back("showRootFolder"); }
    void reloadCurrentFolder() override { calls.push_back("reloadCurrentFolder"); }
    void downloadFileAction(ui::MenuItem *sender) override { note("download", sender); }
    void renameAction(ui::MenuItem *sender) override { note("rename", sender); }
    void deleteFileAction(ui::MenuItem *sender) override { note("delete", sender); }
    void openFolderAction(ui::MenuItem *sender) override { note("open", sender); }
    void createFolderAction(ui::MenuItem *sender) override { note("createFolder", sender); }
    // The term follows a space, so clearing the search is recorded as "filterItems " with the
    // trailing space.
    void filterItems(const std::string &term) override { calls.push_back("filterItems " + term); }
    // Compares against the real controller's list, so the read-only menu cases follow the
    // production paths. The match is exact: a folder below a listed path counts only if it is
    // listed itself.
    bool isReadOnlyPath(const std::string &path) const override {
        const auto &paths = FileStorageManagerViewController::readOnlyPaths();
        return std::find(paths.begin(), paths.end(), path) != paths.end();
    }

private:
    // Marks a call that carried a menu item. An expected entry without " (sender)" therefore also
    // checks that the window passed a null sender.
    void note(const std::string &what, ui::MenuItem *sender) { calls.push_back(what + (sender ? " (sender)" : "")); }
};

// A viewer manager whose permissions and streaming window a test can change between sessions, and
// which records the requests to centre a window.
class PermissionViewer final : public FakeViewerManager {
public:
    // Upload first, download second: {true, false} is an upload-only session.
    std::pair<bool, bool> permissions{true, true};
    std::shared_ptr<ui::Window> streamingWindow;
    Strings calls;
    std::pair<bool, bool> getFilePermissions() override { return permissions; }
    std::shared_ptr<ui::Window> getStreamingWindow() override { return streamingWindow; }
    // Records the flag alone; which window was passed is not kept.
    void centerWindowOnStreamingWindow(const std::shared_ptr<ui::Window> &, bool flag) override {
        calls.push_back(std::string("center ") + (flag ? "true" : "false"));
    }
};

// Wires a real window controller to the scripted table and viewer. Every test starts with a
// translating delegate, both transfers allowed, an empty folder name and no selection.
class FileStorageWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before configure(), so the translations are there whenever the controller first asks
        // for a text.
        viewer->delegate = translations;
        controller->configure(viewer, table);
    }
    // The application object is shared by the whole process, so its state has to be cleared or it
    // would carry over into the next test.
    void TearDown() override { ui::Application::shared().resetForTesting(); }

    // The visible items of the actions menu by tag, updated as before it opens.
    Strings visibleActions() {
        Strings shown;
        auto menu = controller->actionsMenu();
        // The hidden flags are worked out when the menu is about to open. Without this call the
        // list would show the state of the previous opening.
        menu->willOpen();
        for (const auto &item : menu->items) {
            if (!item->hidden) {
                shown.push_back(std::to_string(item->tag));
            }
        }
        return shown;
    }

    // Declared before the controller because members are initialised in declaration order and the
    // controller's logger is built from this pointer.
    std::shared_ptr<::testsupport::RecordingHandler> log;
    std::shared_ptr<FakeTarnikViewerDelegate> translations = std::make_shared<FakeTarnikViewerDelegate>();
    std::shared_ptr<PermissionViewer> viewer = std::make_shared<PermissionViewer>();
    std::shared_ptr<ScriptedTable> table = std::make_shared<ScriptedTable>();
    std::shared_ptr<FileStorageManagerWindowController> controller =
        std::make_shared<FileStorageManagerWindowController>(::testsupport::recordingLogger(log));
};

// The fake delegate prefixes a text with "translated:", which tells a text that went through the
// delegate from one taken straight from the layout.
TEST_F(FileStorageWindowTest, SetsUpItsToolbarAndMenuInTheViewersTexts) {
    // SetUp has already run configure(), so the table must know its window before the window
    // itself is asked for.
    EXPECT_EQ(table->window.get(), controller.get());
    auto window = controller->window();
    ASSERT_TRUE(window && window->toolbar());
    EXPECT_EQ(window->title(), "translated:File Manager");
    // State right after setup: with no history and no selection the four action items are off,
    // while search can be used at once.
    const struct {
        ToolbarItemTag tag;
        const char *label;
        bool enabled;
    } items[] = {
        {ToolbarItemTag::back, "translated:Back", false},
        {ToolbarItemTag::forward, "translated:Forward", false},
        {ToolbarItemTag::deleteItem, "translated:Delete", false},
        {ToolbarItemTag::actions, "translated:Actions", false},
        {ToolbarItemTag::search, "translated:Search", true},
    };
    for (const auto &i : items) {
        // Items are found by the raw number of their tag, so this also checks that the toolbar was
        // given the same numbers as the enum.
        auto found = window->toolbar()->itemWithTag(rawValue(i.tag));
        ASSERT_TRUE(found) << i.label;
        EXPECT_EQ(found->label(), i.label);
        EXPECT_EQ(found->toolTip(), i.label);
        EXPECT_EQ(found->isEnabled(), i.enabled) << i.label;
    }
    EXPECT_TRUE(controller->reloadToolbarItem()->isEnabled());
    // The reload item keeps its plain label even with the delegate present, unlike the items in
    // the table above.
    EXPECT_EQ(controller->reloadToolbarItem()->label(), "Reload");
    EXPECT_EQ(controller->reloadToolbarItem()->imageName(), "FileReload");
    EXPECT_EQ(controller->deleteToolbarItem()->imageName(), "FileDelete");
    EXPECT_EQ(controller->actionsToolbarItem()->imageName(), "FileActions");
    EXPECT_FALSE(controller->deleteToolbarItem()->imagePath().empty());
    EXPECT_EQ(controller->actionsToolbarItem()->menuFormRepresentation()->title, "translated:Actions");
    // Compares pointers: the text-only entry opens the very same menu object, so hiding an item
    // there affects both ways of reaching it.
    EXPECT_EQ(controller->actionsToolbarItem()->menuFormRepresentation()->submenu, controller->actionsMenu());
    EXPECT_EQ(controller->searchField()->placeholder(), "translated:Search");
    EXPECT_EQ(controller->searchField()->frame().size.width, 200);
    // Pins order, tags and titles together. The entries tagged 0 and 101 have no title.
    Strings titles;
    for (const auto &item : controller->actionsMenu()->items) {
        titles.push_back(std::to_string(item->tag) + "=" + item->title);
    }
    EXPECT_EQ(
        titles,
        (Strings{
            "0=",
            "1=translated:Download",
            "2=translated:Open",
            "3=translated:Rename",
            "101=",
            "4=translated:Upload",
            "5=translated:CreateFolder"}));

    // Without the viewer's delegate the layout's texts stay and the text-only entry reads "Actions".
    viewer->delegate = nullptr;
    // A second controller is needed because the fixture's one has already put the translated texts
    // into its window.
    auto bare = std::make_shared<FileStorageManagerWindowController>();
    bare->configure(viewer, table);
    ASSERT_TRUE(bare->window());
    EXPECT_EQ(bare->window()->title(), "File Manager");
    EXPECT_EQ(bare->goBackToolbarItem()->label(), "Back");
    // With no delegate the lookup key itself is what the user sees, here "CreateFolder".
    EXPECT_EQ(bare->actionsMenu()->itemWithTag(5)->title, "CreateFolder");
    EXPECT_EQ(bare->actionsToolbarItem()->menuFormRepresentation()->title, "Actions");
}

// The menu depends on four inputs at once, so the cases mostly change one of them against the
// plain "Docs" rows and list the tags that remain.
TEST_F(FileStorageWindowTest, HidesTheActionsByFolderSelectionPermissionsAndSearch) {
    const ViewSelectionState none{false, false, false, true};
    const ViewSelectionState oneFile{true, false, true, false};
    const ViewSelectionState twoFiles{true, false, false, false};
    const ViewSelectionState oneFolder{false, true, true, false};
    // A file and a folder together: not one kind, not single and not empty, so every flag is
    // false.
    const ViewSelectionState mixed{false, false, false, false};
    const struct {
        const char *folder;
        ViewSelectionState selection;
        std::pair<bool, bool> permissions;
        const char *search;
        // Tags of the visible items in menu order. For example, going from one file to two drops
        // "3" (rename), which needs a single item, but keeps "1" (download), which needs only
        // files.
        Strings shown;
    } cases[] = {
        {"Docs", none, {true, true}, "", {"0", "4", "5"}},
        {"Docs", oneFile, {true, true}, "", {"0", "1", "3", "101", "4", "5"}},
        {"Docs", twoFiles, {true, true}, "", {"0", "1", "101", "4", "5"}},
        {"Docs", oneFolder, {true, true}, "", {"0", "2", "3", "101", "4", "5"}},
        {"Docs", mixed, {true, true}, "", {"0", "101", "4", "5"}},
        // Upload only: never "Download".
        {"Docs", oneFile, {true, false}, "", {"0", "3", "101", "4", "5"}},
        {"Docs", oneFile, {false, true}, "", {"0", "1", "3", "101", "5"}},
        {"Docs", none, {true, true}, "rep", {"0", "4"}},
        // Read-only: "Open" and the separator for one folder, else nothing.
        {"OneDrive", oneFolder, {true, true}, "", {"2", "101"}},
        {"", oneFile, {true, true}, "", {}},
        {"/", none, {true, true}, "", {}},
    };
    // Building the window first creates the menu and search field that the loop goes on to use.
    ASSERT_TRUE(controller->window());
    for (const auto &c : cases) {
        table->folder = c.folder;
        table->selection = c.selection;
        viewer->permissions = c.permissions;
        // Makes the controller take over the permissions just set on the viewer, as the start of a
        // session does.
        controller->onStart(false);
        // A non-empty search text hides "5" (create folder) while "4" (upload) stays, as the "rep"
        // case shows. The field is reset by the empty text of the next case.
        controller->searchField()->setStringValue(c.search);
        EXPECT_EQ(visibleActions(), c.shown) << c.folder << " " << c.search;
    }
    // Without a table the menu is left as it is.
    auto bare = std::make_shared<FileStorageManagerWindowController>(::testsupport::recordingLogger(log));
    // A null table is accepted here; the problem is reported in the log when the menu opens.
    bare->configure(viewer, nullptr);
    ASSERT_TRUE(bare->window());
    bare->actionsMenu()->willOpen();
    EXPECT_TRUE(log->contains(Level::error, "FileStorage window has no File View set"));
}

// One controller runs through four sessions in a row, so the third also proves that the table
// comes back after the message has replaced it.
TEST_F(FileStorageWindowTest, ShowsTheTableOrTheAdministratorsMessageByTheSessionsPermissions) {
    viewer->streamingWindow = std::make_shared<ui::Window>();
    // Raised above the normal level so that the level check below can tell "one above the
    // streaming window" from a fixed default.
    viewer->streamingWindow->setLevel(ui::windowLevelFloating);
    // The message appears only when both transfers are forbidden; a single allowed direction is
    // enough to show the table.
    const struct {
        std::pair<bool, bool> permissions;
        bool message;
    } sessions[] = {{{true, true}, false}, {{false, false}, true}, {{false, true}, false}, {{true, false}, false}};
    for (const auto &s : sessions) {
        viewer->permissions = s.permissions;
        controller->onStart(true);
        // Drops what earlier steps recorded, so the list compared below holds the calls made by
        // showWindow() alone.
        table->calls.clear();
        ASSERT_TRUE(controller->showWindow({800, 600}));
        auto window = controller->window();
        // Expected in the message session too: the table is sent to its root whether or not it is
        // the visible content.
        EXPECT_EQ(table->calls, Strings{"showRootFolder"});
        EXPECT_EQ(window->frame().size, (ui::Size{800, 600}));
        EXPECT_EQ(window->level(), ui::windowLevelFloating + 1);
        EXPECT_EQ(window->parentWindow(), viewer->streamingWindow.get());
        EXPECT_TRUE(window->isVisible());
        if (!s.message) {
            EXPECT_EQ(window->contentViewController(), table);
            continue;
        }
        // The toolbar stays; the content is the message, centred and inset by 20 points.
        EXPECT_EQ(window->contentViewController(), controller->messageViewController());
        EXPECT_TRUE(window->toolbar());
        auto label = window->contentView()->find<ui::TextField>("message");
        ASSERT_TRUE(label);
        EXPECT_EQ(label->stringValue(), FileStorageManagerWindowController::transfersDisabledMessage);
        EXPECT_EQ(label->alignment(), ui::TextAlignment::center);
        // The window content is 800 by 600; an inset of 20 on both sides leaves 800 - 40 = 760 by
        // 600 - 40 = 560.
        EXPECT_EQ(label->frame(), (ui::Rect{{20, 20}, {760, 560}}));
        EXPECT_TRUE(log->contains(Level::info, "File upload and download have been disabled by your administrator."));
    }
    // One centring request per session, so showing the window again repeats it.
    EXPECT_EQ(viewer->calls.size(), 4u);
    EXPECT_EQ(viewer->calls.front(), "center false");

    // The permissions are the session's: without a viewer manager nothing is shown and the flags stay.
    auto lone = std::make_shared<FileStorageManagerWindowController>(::testsupport::recordingLogger(log));
    // This controller was never configured. onStart() logs and returns, which leaves the upload
    // flag at its initial true.
    lone->onStart(false);
    EXPECT_TRUE(log->contains(Level::error, "onStart did not apply since viewerManager is nil"));
    EXPECT_TRUE(lone->isUploadAllowed());
    EXPECT_FALSE(lone->showWindow({800, 600}));
}

TEST_F(FileStorageWindowTest, FollowsTheTablesFolderAndPassesEveryActionOn) {
    ASSERT_TRUE(controller->window());
    // Calls go through the delegate interface the table was given, the same route the real table
    // uses.
    auto &window = *table->window;
    // At the root: back off; with a forward history: forward on. The search is emptied and applied.
    controller->searchField()->userSearch("rep");
    table->forward = {"Docs"};
    // The controller reads folder and history back from the table, so both must be set before this
    // call.
    window.folderDidChange(*table);
    EXPECT_FALSE(controller->goBackToolbarItem()->isEnabled());
    EXPECT_TRUE(controller->goForwardToolbarItem()->isEnabled());
    EXPECT_EQ(controller->searchField()->stringValue(), "");
    // The first entry comes from the user's search, the second from the folder change that emptied
    // the field; clearing the text alone would leave the table filtered.
    EXPECT_EQ(table->calls, (Strings{"filterItems rep", "filterItems "}));
    table->folder = "Docs";
    table->forward.clear();
    window.folderDidChange(*table);
    EXPECT_TRUE(controller->goBackToolbarItem()->isEnabled());
    EXPECT_FALSE(controller->goForwardToolbarItem()->isEnabled());

    window.setDeleteEnabled(true);
    window.setActionsEnabled(true);
    EXPECT_TRUE(controller->deleteToolbarItem()->isEnabled());
    EXPECT_TRUE(controller->actionsToolbarItem()->isEnabled());

    table->calls.clear();
    auto toolbar = controller->window()->toolbar();
    // The order matters: Delete is clicked before Back and Forward, because those two switch the
    // delete button off, which is checked after the loop.
    for (const char *identifier : {"Reload", "Delete", "Back", "Forward"}) {
        // The last folder change turned Forward off, so the state is forced on here to click all
        // four regardless of history.
        toolbar->itemWithIdentifier(identifier)->setEnabled(true);
        toolbar->userClickItem(identifier);
    }
    // Going back or forward disables the delete button.
    EXPECT_FALSE(controller->deleteToolbarItem()->isEnabled());
    // Tags 1 to 5 map to download, open, rename, upload and create folder, in the order of the
    // list below.
    for (int tag : {1, 2, 3, 4, 5}) {
        controller->actionsMenu()->itemWithTag(tag)->perform();
    }
    EXPECT_EQ(
        table->calls,
        (Strings{
            "reloadCurrentFolder",
            "delete",
            "goBack",
            "goForward",
            "download",
            "open",
            "rename",
            "uploadFiles",
            "createFolder"}));
    EXPECT_TRUE(window.isDownloadAllowed(*table));
    // Upload stays allowed while download is withdrawn, so the answer must come from the second
    // flag of the pair.
    viewer->permissions = {true, false};
    controller->onStart(false);
    EXPECT_FALSE(window.isDownloadAllowed(*table));
}

// An alert needs a window to hang on, so the case without one comes first and must end in a log
// entry.
TEST_F(FileStorageWindowTest, ShowsAlertsAsSheetsAndEndsThemWithTheWindow) {
    auto lone = std::make_shared<FileStorageManagerWindowController>(::testsupport::recordingLogger(log));
    lone->showAlert("Invalid file name", "InvalidArgument: Enter a new file name");
    EXPECT_TRUE(log->contains(Level::error, "FileManager Window is nil"));

    ASSERT_TRUE(controller->showWindow({800, 600}));
    table->window->showAlert("Invalid file name", "InvalidArgument: Enter a new file name");
    // Held in a local pointer so that the sheet and visibility can still be queried after
    // closeWindow().
    auto window = controller->window();
    auto sheet = window->attachedSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->messageText, "Invalid file name");
    EXPECT_EQ(sheet->informativeText, "InvalidArgument: Enter a new file name");
    EXPECT_EQ(sheet->alertStyle, ui::Alert::Style::critical);
    EXPECT_EQ(sheet->buttonTitles(), Strings{"translated:Ok"});
    // Closing must end the sheet as well as hide the window; both are checked below.
    controller->closeWindow();
    EXPECT_FALSE(window->attachedSheet());
    EXPECT_FALSE(window->isVisible());
}

TEST(ToolbarItemTag, ComesOnlyFromTheNumbersTheWindowGivesItsItems) {
    // The accepted numbers form two runs, 0 to 5 and 24 to 28, plus 101. Converting back must give
    // the same number.
    for (int raw : {0, 1, 2, 3, 4, 5, 24, 25, 26, 27, 28, 101}) {
        auto tag = toolbarItemTagFromRawValue(raw);
        ASSERT_TRUE(tag) << raw;
        EXPECT_EQ(rawValue(*tag), raw);
    }
    // Values just outside the accepted runs (-1 and 6, 23 and 29, 100 and 102) and one from the
    // gap between them, to catch a range check that is off by one.
    for (int raw : {-1, 6, 10, 23, 29, 100, 102}) {
        EXPECT_FALSE(toolbarItemTagFromRawValue(raw)) << raw;
    }
}

// The casts check the concrete classes behind the pointers the factory returns; a null or another
// type would fail them.
TEST(WindowControllerFactory, MakesTheFileStorageWindowAndItsTable) {
    WindowControllerFactory factory;
    EXPECT_TRUE(std::dynamic_pointer_cast<FileStorageManagerWindowController>(
        factory.createFileStorageManagerWindowController()));
    auto viewer = std::make_shared<FakeViewerManager>();
    EXPECT_TRUE(std::dynamic_pointer_cast<FileStorageManagerViewController>(
        factory.createFileStorageManagerViewController(viewer, std::make_shared<FakeNotificationManager>())));
}

} // namespace
