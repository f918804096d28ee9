// The remote file table over a scripted storage that reports from worker threads: its rows, texts, order,
// navigation, selection, transfers, deletion and name editing.
#include "viewer/FileStorageManagerViewControllerDelegate.h"
#include "viewer/filestorage/FileStorageManagerViewController.h"
#include "viewer/filestorage/WindowsFileNameRestrictions.h"

#include "support/FakeTarnikViewerDelegate.h"
#include "support/FakeViewerManager.h"
#include "support/FakeViewerWindows.h"
#include "support/ScriptedFileStorage.h"

#include "protocols/FileJobItem.h"

#include "platform/async/MainExecutor.h"
#include "platform/async/SyncWait.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/TableCellView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include <algorithm>
#include <limits>
#include <thread>

namespace {

using namespace viewer;
using namespace viewer::testsupport;
using platform::logging::Level;
using protocols::ProtocolFileState;
using protocols::ProtocolStorageItemType;
namespace ui = platform::ui;
using Strings = std::vector<std::string>;
using Item = FileStorageManagerViewController::Item;
using Clock = std::chrono::system_clock;

// A viewer manager with a file storage, translations and a record of its information notifications.
class StorageViewer final : public FakeViewerManager {
public:
    std::shared_ptr<ScriptedFileStorage> storage = std::make_shared<ScriptedFileStorage>();
    bool withStorage = true;
    Strings infos;
    std::shared_ptr<protocols::FileStorage> getFileStorage() override { return withStorage ? storage : nullptr; }
    void showInfoNotification(const std::string &title, const std::string &message) override {
        infos.push_back(title + ": " + message);
    }
};

// The file jobs as they reach the notification manager, and whether each came on the main thread.
class JobRecorder final : public FakeNotificationManager {
public:
    struct Report {
        ProtocolFileState state;
        float progress;
        std::string fileName;
        std::string id;
    };
    std::thread::id main = std::this_thread::get_id();
    std::vector<Report> reports;
    int offMain = 0;
    void addFileJob(const std::shared_ptr<protocols::FileJobItem> &job) override { record(*job); }
    void updateFileJob(const std::shared_ptr<protocols::FileJobItem> &job) override { record(*job); }
    [[nodiscard]] std::vector<float> progresses() const {
        std::vector<float> out;
        for (const auto &r : reports) {
            if (r.state == ProtocolFileState::inProgress) {
                out.push_back(r.progress);
            }
        }
        return out;
    }

private:
    void record(const protocols::FileJobItem &job) {
        offMain += std::this_thread::get_id() == main ? 0 : 1;
        reports.push_back({job.fileState(), job.progress(), job.fileName(), job.id()});
    }
};

// The window side as the table calls it.
class WindowSide final : public FileStorageManagerViewControllerDelegate {
public:
    Strings calls;
    bool downloads = true;
    int permissionAsked = 0;
    void folderDidChange(IFileStorageManagerViewController &c) override {
        calls.push_back("folderDidChange " + c.currentFolder());
    }
    bool isDownloadAllowed(IFileStorageManagerViewController &) override {
        ++permissionAsked;
        return downloads;
    }
    void setDeleteEnabled(bool on) override { calls.push_back(std::string("delete ") + (on ? "on" : "off")); }
    void showAlert(const std::string &title, const std::string &msg) override {
        calls.push_back("alert " + title + " | " + msg);
    }
    void setActionsEnabled(bool on) override { calls.push_back(std::string("actions ") + (on ? "on" : "off")); }
};

platform::mivo::FilestorageItem entry(std::string path, bool folder, std::uint64_t size = 0, std::uint64_t ms = 0) {
    return {
        folder ? platform::mivo::FilestorageItem::kFolder : platform::mivo::FilestorageItem::kFile,
        std::move(path),
        std::nullopt,
        Clock::time_point(std::chrono::milliseconds(ms)),
        size};
}

Item item(std::string path, ProtocolStorageItemType type, std::uint64_t size = 0, std::int64_t seconds = 0) {
    return Item(std::move(path), "", type, Clock::time_point(std::chrono::seconds(seconds)), size);
}

class FileStorageTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
        viewer->delegate = translations;
        storage->folders[""] = {entry("Docs", true, 0, 1000), entry("notes.txt", false, 1536, 2000)};
        storage->folders["Docs"] = {
            entry("Docs/Report.pdf", false, 200, 3000),
            entry("Docs/REPORTS", true, 0, 4000),
            entry("Docs/Other", false, 5, 5000)};
        storage->folders["Docs/REPORTS"] = {};
        table->setWindowDelegate(side);
    }
    void TearDown() override {
        settle();
        ui::OpenPanel::setResponder(nullptr);
        ui::Application::shared().resetForTesting();
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(savedLocale, status);
    }

    // Shows the table in a window: the view loads and the root is listed.
    void show() {
        window->setContentViewController(table);
        settle();
    }
    // Runs the main thread until the storage has answered everything and what the answers started has run.
    void settle() {
        for (int quiet = 0; quiet < 3;) {
            ASSERT_TRUE(
                platform::async::runMainUntil([&] { return storage->inFlight() == 0; }, std::chrono::seconds(20)));
            const auto before = storage->calls.size();
            bool ran = false;
            platform::async::MainExecutor::shared().post([&] { ran = true; });
            ASSERT_TRUE(platform::async::runMainUntil([&] { return ran; }, std::chrono::seconds(20)));
            quiet = storage->calls.size() == before && storage->inFlight() == 0 ? quiet + 1 : 0;
        }
    }
    void open(const std::string &path) {
        table->listFolder(path);
        settle();
        side->calls.clear();
        storage->calls.clear();
    }
    // The row showing |name|, or -1.
    int row(const std::string &name) const {
        const auto &rows = table->filteredItems();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (FileStorageManagerViewController::displayName(rows[i].path()) == name) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    void select(const Strings &names) {
        std::set<int> rows;
        for (const auto &name : names) {
            rows.insert(row(name));
        }
        table->tableView()->userSelectRows(rows);
    }
    std::shared_ptr<ui::TableCellView> cell(int column, int row) const {
        return std::dynamic_pointer_cast<ui::TableCellView>(table->tableView()->viewAt(column, row, true));
    }
    // The visible entries of the context menu, updated as before it opens.
    Strings menu() const {
        Strings shown;
        auto m = table->tableView()->userOpenMenu(-1);
        for (const auto &entry : m ? m->items : std::vector<std::shared_ptr<ui::MenuItem>>{}) {
            if (!entry->hidden) {
                shown.push_back(std::to_string(entry->tag));
            }
        }
        return shown;
    }
    Strings names() const {
        Strings out;
        for (const auto &i : table->filteredItems()) {
            out.push_back(i.path());
        }
        return out;
    }
    // Starts renaming |name| and returns the name field.
    std::shared_ptr<ui::TextField> beginRename(const std::string &name) {
        select({name});
        table->renameAction(nullptr);
        auto field = cell(0, row(name))->textField();
        EXPECT_TRUE(field->isEditable());
        return field;
    }

    icu::Locale savedLocale = icu::Locale::getDefault();
    std::shared_ptr<::testsupport::RecordingHandler> log;
    platform::logging::Logger logger = ::testsupport::recordingLogger(log);
    std::shared_ptr<FakeTarnikViewerDelegate> translations = std::make_shared<FakeTarnikViewerDelegate>();
    std::shared_ptr<StorageViewer> viewer = std::make_shared<StorageViewer>();
    std::shared_ptr<ScriptedFileStorage> &storage = viewer->storage;
    std::shared_ptr<JobRecorder> jobs = std::make_shared<JobRecorder>();
    std::shared_ptr<WindowSide> side = std::make_shared<WindowSide>();
    std::shared_ptr<FileStorageManagerViewController> table =
        std::make_shared<FileStorageManagerViewController>(viewer, jobs, logger);
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect{{0, 0}, {800, 600}});
};

// ---- State, texts and paths.

TEST_F(FileStorageTableTest, StartsEmptyAndBuildsItsMenuAndColumnTitlesThroughTheTranslations) {
    EXPECT_EQ(table->currentFolder(), "");
    EXPECT_EQ(table->editingProtocolStorageItemIndex(), -1);
    EXPECT_EQ(table->newProtocolStorageItemIndex(), -1);
    EXPECT_TRUE(table->filteredItems().empty());
    side->downloads = false;
    EXPECT_FALSE(table->isDownloadAllowed());

    show();
    auto menu = table->tableView()->menu();
    ASSERT_EQ(menu->items.size(), 4u);
    const Strings titles = {"Download", "Open", "Rename", "Delete"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(menu->items[i]->tag, i + 1);
        EXPECT_EQ(menu->items[i]->title, "translated:" + titles[i]);
    }
    Strings columns;
    for (const auto &column : table->tableView()->tableColumns()) {
        columns.push_back(column->identifier() + "=" + column->title());
    }
    EXPECT_EQ(
        columns,
        (Strings{"PathCellID=translated:Path", "LastModifiedCellID=Last Modified", "SizeCellID=translated:Size"}));
    // The first listing of the root is no change of folder.
    EXPECT_EQ(storage->calls, Strings{"list "});
    EXPECT_TRUE(side->calls.empty());

    // Without the viewer's delegate the menu has no entries and the nib's titles stay.
    viewer->delegate = nullptr;
    auto bare = std::make_shared<FileStorageManagerViewController>(viewer, jobs, logger);
    ui::Window other;
    other.setContentViewController(bare);
    EXPECT_TRUE(bare->tableView()->menu()->items.empty());
    EXPECT_EQ(bare->tableView()->tableColumns()[0]->title(), "Path");
}

TEST_F(FileStorageTableTest, FormatsSizesInBytesKilobytesAndMegabytesOfTheLocale) {
    const struct {
        const char *locale;
        std::uint64_t bytes;
        const char *text;
    } cases[] = {
        {"en_US", 0, "0 bytes"},
        {"en_US", 1, "1 byte"},
        {"en_US", 999, "999 bytes"},
        {"en_US", 1000, "1 KB"},
        {"en_US", 1536, "2 KB"},
        {"en_US", 999499, "999 KB"},
        {"en_US", 999999, "1 MB"},
        {"en_US", 5ull << 30, "5,368.7 MB"},
        {"en_US", std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709.6 MB"},
        {"de_DE", 5ull << 30, "5.368,7 MB"},
        {"de_DE", 1536, "2 KB"},
    };
    for (const auto &c : cases) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(c.locale), status);
        EXPECT_EQ(FileStorageManagerViewController::formatSize(c.bytes), c.text) << c.locale << " " << c.bytes;
    }
}

TEST_F(FileStorageTableTest, FormatsDatesInTheShortStylesOfTheLocale) {
    const auto when = Clock::time_point(std::chrono::milliseconds(1718445600000)); // 15 June 2024
    for (const char *locale : {"en_US", "de_DE", "ja_JP"}) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(locale), status);
        std::unique_ptr<icu::DateFormat> oracle(
            icu::DateFormat::createDateTimeInstance(icu::DateFormat::kShort, icu::DateFormat::kShort));
        icu::UnicodeString text;
        oracle->format(1718445600000.0, text);
        std::string expected;
        text.toUTF8String(expected);
        EXPECT_EQ(FileStorageManagerViewController::formatDate(when), expected) << locale;
    }
}

TEST_F(FileStorageTableTest, SplitsJoinsAndTellsReadOnlyPaths) {
    const struct {
        const char *path;
        const char *parent;
        const char *name;
    } paths[] = {
        {"Docs/Reports/2024", "Docs/Reports", "2024"},
        {"/Docs/Reports", "Docs", "Reports"},
        {"Docs", "", "Docs"},
        {"Docs/", "", ""},
        {"", "", ""},
    };
    for (const auto &p : paths) {
        EXPECT_EQ(FileStorageManagerViewController::parentPath(p.path), p.parent) << p.path;
        EXPECT_EQ(FileStorageManagerViewController::displayName(p.path), p.name) << p.path;
    }
    EXPECT_EQ(FileStorageManagerViewController::joinedPath("", "a"), "a");
    EXPECT_EQ(FileStorageManagerViewController::joinedPath("/Docs/Sub/", "a b"), "Docs/Sub/a b");
    for (const char *readOnly : {"", "/", "OneDrive", "Google Drive"}) {
        EXPECT_TRUE(table->isReadOnlyPath(readOnly)) << readOnly;
    }
    for (const char *writable : {"onedrive", "OneDrive/Work", "Docs"}) {
        EXPECT_FALSE(table->isReadOnlyPath(writable)) << writable;
    }
}

TEST_F(FileStorageTableTest, NamesANewFolderAfterTheNumbersTaken) {
    const struct {
        Strings taken;
        const char *name;
    } cases[] = {
        {{}, "New Folder"},
        {{"New Folder"}, "New Folder 2"},
        {{"New Folder", "New Folder 2"}, "New Folder 3"},
        {{"New Folder", "New Folder 3"}, "New Folder 2"},
        {{"New Folder 2"}, "New Folder 3"},
        {{"New Folder x", "New Folderish"}, "New Folder"},
        {{"New Folder 9223372036854775807"}, "New Folder 9223372036854775807"},
    };
    for (const auto &c : cases) {
        std::vector<platform::mivo::FilestorageItem> items;
        for (const auto &name : c.taken) {
            items.push_back(entry("Docs/" + name, true));
        }
        table->updateStorageItems(items);
        EXPECT_EQ(table->makeNewFolderName("Docs"), c.name) << testing::PrintToString(c.taken);
    }
}

// ---- Listing, navigation and the filter.

TEST_F(FileStorageTableTest, ListsConvertsAndFiltersTheEntriesOfAFolder) {
    show();
    open("Docs");
    ASSERT_EQ(table->storageItems().size(), 3u);
    const Item &file = table->storageItems()[0];
    EXPECT_EQ(file.itemType(), ProtocolStorageItemType::File);
    EXPECT_EQ(file.lastModifiedDate(), Clock::time_point(std::chrono::milliseconds(3000)));
    EXPECT_EQ(file.size(), 200u);
    EXPECT_EQ(table->storageItems()[1].itemType(), ProtocolStorageItemType::Directory);
    // The back end's item keeps the kind, name and size.
    const auto back = FileStorageManagerViewController::makeFilestorageItem(table->storageItems()[1]);
    EXPECT_TRUE(back.isFolder());
    EXPECT_EQ(back.name, "REPORTS");
    EXPECT_EQ(back.timestamp, Clock::time_point(std::chrono::milliseconds(4000)));

    // Cells: a folder shows "--" for date and size and the folder icon; a file its texts.
    const int folder = row("REPORTS");
    EXPECT_EQ(cell(0, folder)->textField()->stringValue(), "REPORTS");
    EXPECT_EQ(cell(0, folder)->iconName(), "folder");
    EXPECT_EQ(cell(1, folder)->textField()->stringValue(), "--");
    EXPECT_EQ(cell(2, folder)->textField()->stringValue(), "--");
    EXPECT_EQ(cell(0, row("Report.pdf"))->iconName(), "text-x-generic");
    EXPECT_EQ(cell(2, row("Report.pdf"))->textField()->stringValue(), "200 bytes");

    table->filterItems("rep");
    EXPECT_EQ(names(), (Strings{"Docs/Report.pdf", "Docs/REPORTS"}));
    EXPECT_EQ(table->tableView()->numberOfRows(), 2);
    // A new listing keeps the filter; case folding matches "ß" with "SS".
    storage->folders["Docs"].push_back(entry("Docs/Straße", false));
    table->reloadCurrentFolder();
    settle();
    EXPECT_EQ(names().size(), 2u);
    table->filterItems("STRASSE");
    EXPECT_EQ(names(), Strings{"Docs/Straße"});
    table->filterItems("");
    EXPECT_EQ(names().size(), 4u);
}

TEST_F(FileStorageTableTest, TakesFilesAndFoldersOnlyAndFillsInAMissingMimeTypeAndTimeStamp) {
    using Entry = platform::mivo::FilestorageItem;
    const auto stamp = Clock::time_point(std::chrono::milliseconds(5000));
    storage->folders["Kinds"] = {
        Entry(Entry::kFile, "Kinds/a.pdf", "application/pdf", stamp, 10),
        Entry(Entry::kFolder, "Kinds/sub", std::nullopt, stamp, 0),
        Entry(7, "Kinds/odd", "application/x-odd", stamp, 1),
        Entry(Entry::kFile, "Kinds/bare", std::nullopt, std::nullopt, 3),
        Entry(-1, "Kinds/negative", std::nullopt, std::nullopt, 0),
    };
    show();
    const auto before = Clock::now();
    open("Kinds");
    const auto after = Clock::now();
    EXPECT_EQ(names(), (Strings{"Kinds/a.pdf", "Kinds/sub", "Kinds/bare"}));
    const auto &items = table->storageItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].mimeType(), "application/pdf");
    EXPECT_EQ(items[0].lastModifiedDate(), stamp);
    EXPECT_EQ(items[1].itemType(), ProtocolStorageItemType::Directory);
    EXPECT_EQ(items[2].mimeType(), "");
    EXPECT_GE(items[2].lastModifiedDate(), before);
    EXPECT_LE(items[2].lastModifiedDate(), after) << "the time of the listing";
    const auto debug = log->messages(Level::debug);
    EXPECT_EQ(std::count(debug.begin(), debug.end(), "Received file with null ItemType"), 2) << "types 7 and -1";
    // Back to the library: kind, path, MIME type and date as the row holds them.
    const auto back = FileStorageManagerViewController::makeFilestorageItem(items[0]);
    EXPECT_EQ(back.itemType, Entry::kFile);
    EXPECT_EQ(back.mimeType, "application/pdf");
    EXPECT_EQ(back.timestamp, stamp);
    EXPECT_EQ(back.name, "a.pdf");
}

TEST_F(FileStorageTableTest, TellsTheWindowOfAFolderChangeOnlyForAnotherFolder) {
    show();
    const struct {
        std::function<void()> step;
        const char *folder;
        Strings window;
        Strings forward;
    } steps[] = {
        {[&] { table->listFolder("Docs"); }, "Docs", {"folderDidChange Docs"}, {}},
        {[&] { table->reloadCurrentFolder(); }, "Docs", {}, {}},
        // Only the letter case differs: the same folder.
        {[&] { table->listFolder("docs"); }, "docs", {}, {}},
        {[&] { table->openFolder("Docs/REPORTS"); }, "Docs/REPORTS", {"folderDidChange Docs/REPORTS"}, {}},
        {[&] { table->goBack(); }, "Docs", {"folderDidChange Docs"}, {"Docs/REPORTS"}},
        {[&] { table->goBack(); }, "", {"folderDidChange "}, {"Docs/REPORTS", "Docs"}},
        // At the root going back lists the root again.
        {[&] { table->goBack(); }, "", {}, {"Docs/REPORTS", "Docs", ""}},
        {[&] { table->goForward(); }, "", {}, {"Docs/REPORTS", "Docs"}},
        {[&] { table->goForward(); }, "Docs", {"folderDidChange Docs"}, {"Docs/REPORTS"}},
        // A folder of the forward history (letter case aside) keeps it; any other empties it.
        {[&] { table->openFolder("docs/reports"); },
         "docs/reports",
         {"folderDidChange docs/reports"},
         {"Docs/REPORTS"}},
        {[&] { table->openFolder("Docs"); }, "Docs", {"folderDidChange Docs"}, {}},
        {[&] { table->goForward(); }, "Docs", {}, {}},
    };
    storage->folders["docs"] = storage->folders["Docs"];
    storage->folders["docs/reports"] = {};
    int n = 0;
    for (const auto &s : steps) {
        side->calls.clear();
        s.step();
        settle();
        EXPECT_EQ(table->currentFolder(), s.folder) << "step " << n;
        EXPECT_EQ(side->calls, s.window) << "step " << n;
        EXPECT_EQ(table->forwardStack(), s.forward) << "step " << n;
        ++n;
    }
}

TEST_F(FileStorageTableTest, AFailedListingKeepsTheRowsAndAddsAnErrorJob) {
    show();
    open("Docs");
    storage->failing.insert("list Missing");
    table->listFolder("Missing");
    settle();
    EXPECT_EQ(table->currentFolder(), "Docs");
    EXPECT_EQ(table->filteredItems().size(), 3u);
    EXPECT_TRUE(side->calls.empty());
    const auto infos = jobs->infoJobsNow();
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0]->title(), "Error");
    EXPECT_EQ(infos[0]->message(), "Error while calling listFolder for path: Missing");
    EXPECT_TRUE(log->contains(
        Level::error, "Error while calling listFolder for path: Missing with Error: refused by the storage"));

    // Without a storage nothing is asked.
    viewer->withStorage = false;
    table->listFolder("Docs/REPORTS");
    settle();
    EXPECT_EQ(table->currentFolder(), "Docs");
    EXPECT_TRUE(log->contains(Level::error, "Error: viewerManager or fileStorage not initialized"));
}

// ---- Order.

TEST_F(FileStorageTableTest, SortsStablyByPathSizeAndDateOnlyWhenTheDescriptorsChange) {
    using D = ProtocolStorageItemType;
    const std::string composed = "Caf\xC3\xA9";    // é as one code point
    const std::string decomposed = "Cafe\xCC\x81"; // e and the combining acute
    const struct {
        std::vector<Item> items;
        std::vector<ui::SortDescriptor> by;
        Strings order;
    } cases[] = {
        // Canonically equal paths are equal: their order stays; upper case comes before lower case.
        {{item(decomposed, D::File), item("b", D::File), item(composed, D::File), item("B", D::File)},
         {{"path", true}},
         {"B", decomposed, composed, "b"}},
        {{item("a", D::File), item("c", D::File), item("b", D::File)}, {{"path", false}}, {"c", "b", "a"}},
        {{item("big", D::File, 1ull << 63),
          item("max", D::File, ~0ull),
          item("zero", D::File, 0),
          item("dir", D::Directory, 5)},
         {{"size", true}},
         {"zero", "dir", "big", "max"}},
        // Folders first ascending, files first descending, each kind by its dates; equal dates keep their order.
        {{item("f1", D::File, 0, 20),
          item("d1", D::Directory, 0, 30),
          item("f2", D::File, 0, 10),
          item("d2", D::Directory, 0, 5),
          item("f3", D::File, 0, 10)},
         {{"date", true}},
         {"d2", "d1", "f2", "f3", "f1"}},
        {{item("f1", D::File, 0, 20), item("d1", D::Directory, 0, 30), item("f2", D::File, 0, 10)},
         {{"date", false}},
         {"f1", "f2", "d1"}},
        // A descriptor that passes hands over to the next; unknown keys pass.
        {{item("b", D::File, 1), item("a", D::File, 1), item("c", D::File, 0)},
         {{"colour", true}, {"size", true}, {"path", true}},
         {"c", "a", "b"}},
        {{item("b", D::File), item("a", D::File)}, {}, {"b", "a"}},
    };
    show();
    for (const auto &c : cases) {
        Strings order;
        auto sorted = c.items;
        std::stable_sort(sorted.begin(), sorted.end(), [&](const Item &a, const Item &b) {
            return FileStorageManagerViewController::isOrderedBefore(a, b, c.by);
        });
        for (const auto &i : sorted) {
            order.push_back(i.path());
        }
        EXPECT_EQ(order, c.order) << testing::PrintToString(c.order);
    }

    // Through the table: a click on the size header sorts the rows in place and reloads; a new listing does not.
    open("Docs");
    table->tableView()->userClickColumnHeader(2);
    EXPECT_EQ(names(), (Strings{"Docs/REPORTS", "Docs/Other", "Docs/Report.pdf"}));
    EXPECT_EQ(cell(2, 1)->textField()->stringValue(), "5 bytes");
    table->tableView()->userClickColumnHeader(2);
    EXPECT_EQ(names(), (Strings{"Docs/Report.pdf", "Docs/Other", "Docs/REPORTS"}));
    table->reloadCurrentFolder();
    settle();
    EXPECT_EQ(names(), (Strings{"Docs/Report.pdf", "Docs/REPORTS", "Docs/Other"}));
}

// ---- Selection, context menu and double click.

TEST_F(FileStorageTableTest, SummarisesTheSelectionForTheMenuAndTheWindowInWritableAndReadOnlyFolders) {
    storage->folders["OneDrive"] = {
        entry("OneDrive/a.txt", false), entry("OneDrive/b.txt", false), entry("OneDrive/Work", true)};
    storage->folders["Docs"] = {entry("Docs/a.txt", false), entry("Docs/b.txt", false), entry("Docs/Work", true)};
    const struct {
        Strings selected;
        ViewSelectionState state;
        Strings writableMenu;
        Strings readOnlyMenu;
        Strings writableWindow;
        Strings readOnlyWindow;
    } cases[] = {
        {{}, {false, false, false, true}, {}, {}, {"delete off"}, {"delete off", "actions off"}},
        {{"a.txt"}, {true, false, true, false}, {"1", "3", "4"}, {}, {"delete on"}, {"delete off", "actions off"}},
        {{"Work"}, {false, true, true, false}, {"2", "3"}, {"2"}, {"delete off"}, {"delete off", "actions on"}},
        {{"a.txt", "b.txt"}, {true, false, false, false}, {"1", "4"}, {}, {"delete on"}, {"delete off", "actions off"}},
        {{"a.txt", "Work"}, {false, false, false, false}, {}, {}, {"delete off"}, {"delete off", "actions off"}},
    };
    show();
    for (const char *folder : {"Docs", "OneDrive"}) {
        open(folder);
        const bool readOnly = std::string(folder) == "OneDrive";
        for (const auto &c : cases) {
            table->tableView()->deselectAll();
            side->calls.clear();
            select(c.selected);
            if (c.selected.empty()) {
                // Deselecting an empty selection is no change: select a row and drop it again.
                table->tableView()->userSelectRows({0});
                side->calls.clear();
                table->tableView()->deselectAll();
            }
            const auto what = std::string(folder) + " " + testing::PrintToString(c.selected);
            EXPECT_EQ(table->getSelectionState(), c.state) << what;
            EXPECT_EQ(menu(), readOnly ? c.readOnlyMenu : c.writableMenu) << what;
            EXPECT_EQ(side->calls, readOnly ? c.readOnlyWindow : c.writableWindow) << what;
        }
    }
}

TEST_F(FileStorageTableTest, AsksTheWindowForTheDownloadPermissionAtEachDecision) {
    show();
    open("Docs");
    select({"Report.pdf"});
    EXPECT_EQ(menu(), (Strings{"1", "3", "4"}));
    // The session changed after the window was attached: the next decision follows it.
    side->downloads = false;
    EXPECT_EQ(menu(), (Strings{"3", "4"}));
    table->tableView()->userDoubleClick(row("Report.pdf"));
    settle();
    EXPECT_TRUE(storage->calls.empty());
    EXPECT_TRUE(log->contains(Level::error, "File download is disabled for this user"));
    side->downloads = true;
    table->tableView()->userDoubleClick(row("Report.pdf"));
    settle();
    EXPECT_EQ(storage->calls, Strings{"download Docs/Report.pdf"});
    EXPECT_GE(side->permissionAsked, 4);

    // A double click on a folder opens it; with two rows selected it does nothing.
    storage->calls.clear();
    select({"Report.pdf", "Other"});
    table->tableView()->userDoubleClick(row("Other"));
    settle();
    EXPECT_TRUE(storage->calls.empty());
    select({"REPORTS"});
    table->tableView()->userDoubleClick(row("REPORTS"));
    settle();
    EXPECT_EQ(table->currentFolder(), "Docs/REPORTS");
}

// ---- Transfers.

TEST_F(FileStorageTableTest, ReportsDownloadProgressOnTheMainThreadInOrderAndNothingAfterTheEnd) {
    const struct {
        ScriptedFileStorage::Reports progress;
        std::vector<float> percents;
        bool fails;
    } cases[] = {
        {{{0, 200}, {100, 200}, {200, 200}}, {0, 50, 100}, false},
        {{{1, 3}}, {33}, false},
        {{{0, 0}, {5, 0}}, {}, false},
        {{{50, 100}}, {50}, true},
        {{{~0ull, ~0ull}}, {100}, false},
    };
    show();
    open("Docs");
    select({"Report.pdf"});
    for (const auto &c : cases) {
        jobs->reports.clear();
        storage->download = {c.progress, {{199, 200}}, c.fails};
        table->downloadFileAction(nullptr);
        settle();
        ASSERT_GE(jobs->reports.size(), 2u);
        EXPECT_EQ(jobs->progresses(), c.percents);
        EXPECT_EQ(jobs->reports.front().state, ProtocolFileState::started);
        EXPECT_EQ(jobs->reports.front().fileName, "Docs/Report.pdf");
        // The final report is the last: the one the storage made after its answer was dropped.
        const auto &last = jobs->reports.back();
        EXPECT_EQ(last.state, c.fails ? ProtocolFileState::failed : ProtocolFileState::completed);
        EXPECT_EQ(last.progress, 0);
        // Completed, the job names the file as the library wrote it into the downloads folder.
        EXPECT_EQ(last.fileName, c.fails ? "Docs/Report.pdf" : "report (1).pdf");
        for (const auto &r : jobs->reports) {
            EXPECT_EQ(r.id, last.id);
        }
        EXPECT_EQ(jobs->offMain, 0);
    }
    EXPECT_TRUE(log->contains(Level::warning, "Received fileSize less than equal to zero for file: Docs/Report.pdf"));
    EXPECT_TRUE(log->containsPrefix(
        Level::error, "Error while calling download for item: Docs/Report.pdf. Error: refused by the storage"));

    // Three files selected: three downloads, in row order.
    storage->calls.clear();
    storage->download = {};
    storage->folders["Docs"].push_back(entry("Docs/zz.txt", false));
    table->reloadCurrentFolder();
    settle();
    select({"Report.pdf", "Other", "zz.txt"});
    table->downloadFileAction(nullptr);
    settle();
    EXPECT_EQ(
        storage->calls,
        (Strings{"list Docs", "download Docs/Report.pdf", "download Docs/Other", "download Docs/zz.txt"}));
}

TEST_F(FileStorageTableTest, UploadsTheChosenFilesIntoTheFolderOnShowAndListsItAgain) {
    const struct {
        ScriptedFileStorage::Reports progress;
        std::vector<float> percents;
        bool fails;
    } cases[] = {
        // The storage reports the bytes of the whole upload sent so far.
        {{{100, 300}, {200, 300}, {300, 300}}, {33, 66, 100}, false},
        {{{100, 300}, {100, 300}, {100, 300}}, {33, 33, 33}, false},
        {{{100, 0}}, {}, false},
        {{{100, 300}}, {33}, true},
    };
    std::vector<std::filesystem::path> chosen;
    int panels = 0;
    ui::OpenPanel::setResponder([&](const ui::OpenPanel &panel) {
        ++panels;
        EXPECT_TRUE(panel.allowsMultipleSelection);
        EXPECT_TRUE(panel.canChooseFiles);
        EXPECT_FALSE(panel.canChooseDirectories);
        return chosen;
    });
    show();
    open("Docs");
    // Cancelled: nothing is sent and no job made.
    table->uploadFiles();
    settle();
    EXPECT_EQ(panels, 1);
    EXPECT_TRUE(storage->calls.empty());
    EXPECT_TRUE(jobs->reports.empty());

    chosen = {"/tmp/a.txt", "/tmp/b.txt", "/tmp/c.txt"};
    for (const auto &c : cases) {
        jobs->reports.clear();
        storage->calls.clear();
        side->calls.clear();
        storage->upload = {c.progress, {{299, 300}}, c.fails};
        table->uploadFiles();
        settle();
        EXPECT_EQ(jobs->progresses(), c.percents);
        ASSERT_FALSE(jobs->reports.empty());
        EXPECT_EQ(jobs->reports.front().fileName, "(3) files");
        EXPECT_EQ(jobs->reports.back().state, c.fails ? ProtocolFileState::failed : ProtocolFileState::completed);
        EXPECT_EQ(jobs->offMain, 0);
        // Sent into the folder on show, which is listed again after a success as the same folder.
        Strings expected = {"upload /tmp/a.txt,/tmp/b.txt,/tmp/c.txt -> Docs"};
        if (!c.fails) {
            expected.push_back("list Docs");
        }
        EXPECT_EQ(storage->calls, expected);
        EXPECT_TRUE(side->calls.empty());
    }
    EXPECT_TRUE(log->contains(Level::warning, "Received fileSize less than equal to zero for uploaded files"));
    EXPECT_TRUE(log->contains(Level::error, "Error while calling uploading files. Error: refused by the storage"));

    // Without a window there is no panel.
    auto loose = std::make_shared<FileStorageManagerViewController>(viewer, jobs, logger);
    (void)loose->view();
    loose->uploadFiles();
    EXPECT_TRUE(log->contains(Level::warning, "Error loading FilePanel. Window is nil"));
    settle();
}

// ---- Deletion.

TEST_F(FileStorageTableTest, AsksBeforeDeletingAndDeletesOnlyWhenTheUserSaysYes) {
    show();
    open("Docs");
    select({"Report.pdf", "Other"});
    side->calls.clear();
    table->deleteFileAction(nullptr);
    auto sheet = window->attachedSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->informativeText, "Report.pdf\nOther");
    EXPECT_EQ(sheet->buttonTitles(), (Strings{"translated:Yes", "translated:No"}));
    window->endSheet(ui::Alert::firstButtonReturn + 1);
    settle();
    EXPECT_TRUE(storage->calls.empty());
    EXPECT_TRUE(side->calls.empty());

    table->deleteFileAction(nullptr);
    window->endSheet(ui::Alert::firstButtonReturn);
    settle();
    EXPECT_EQ(storage->calls, (Strings{"delete Docs/Report.pdf", "delete Docs/Other", "list Docs"}));
    EXPECT_EQ(side->calls, Strings{"delete off"});
    EXPECT_TRUE(viewer->infos.empty());

    // A failing deletion is shown; with nothing selected the folder is only refreshed.
    storage->calls.clear();
    side->calls.clear();
    storage->failing.insert("delete");
    select({"Other"});
    side->calls.clear();
    table->deleteFileAction(nullptr);
    window->endSheet(ui::Alert::firstButtonReturn);
    settle();
    EXPECT_EQ(viewer->infos, Strings{"Error: Error while calling delete for item: Docs/Other"});
    storage->calls.clear();
    side->calls.clear();
    table->tableView()->deselectAll();
    side->calls.clear();
    table->deleteFileAction(nullptr);
    EXPECT_FALSE(window->attachedSheet());
    settle();
    EXPECT_EQ(storage->calls, Strings{"list Docs"});
    EXPECT_EQ(side->calls, Strings{"delete off"});
}

// ---- Names.

TEST_F(FileStorageTableTest, RenamesInTheItemsOwnFolderAndRefusesWhatWindowsRefuses) {
    const struct {
        const char *typed;
        // The move sent, or the alert shown, or nothing.
        Strings calls;
        Strings window;
        const char *fieldAfter;
    } cases[] = {
        {"CON", {}, {"alert Invalid file name | InvalidArgument: Enter a new file name"}, "Report.pdf"},
        {"AUX", {}, {"alert Invalid file name | InvalidArgument: Enter a new file name"}, "Report.pdf"},
        {"a/b", {}, {"alert Invalid file name | InvalidArgument: Enter a new file name"}, "Report.pdf"},
        {"a?", {}, {"alert Invalid file name | InvalidArgument: Enter a new file name"}, "Report.pdf"},
        {"con", {"move Docs/Report.pdf -> Docs/con", "list Docs"}, {}, "con"},
        {"CON.txt", {"move Docs/Report.pdf -> Docs/CON.txt", "list Docs"}, {}, "CON.txt"},
        {" x ", {"move Docs/Report.pdf -> Docs/ x ", "list Docs"}, {}, " x "},
    };
    show();
    open("Docs");
    for (const auto &c : cases) {
        auto field = beginRename("Report.pdf");
        EXPECT_EQ(table->editingProtocolStorageItemIndex(), row("Report.pdf"));
        EXPECT_EQ(table->tableView()->editedCell(), std::make_optional(std::make_pair(0, row("Report.pdf"))));
        storage->calls.clear();
        side->calls.clear();
        field->userType(c.typed);
        field->userEndEditing();
        settle();
        EXPECT_EQ(storage->calls, c.calls) << c.typed;
        EXPECT_EQ(side->calls, c.window) << c.typed;
        EXPECT_EQ(field->stringValue(), c.fieldAfter) << c.typed;
        EXPECT_FALSE(field->isEditable());
        EXPECT_EQ(table->editingProtocolStorageItemIndex(), -1);
    }

    // A blank name sends nothing; the edit goes on.
    auto field = beginRename("Report.pdf");
    storage->calls.clear();
    field->userType("   ");
    field->userEndEditing();
    settle();
    EXPECT_TRUE(storage->calls.empty());
    EXPECT_TRUE(field->isEditable());
    EXPECT_EQ(table->editingProtocolStorageItemIndex(), row("Report.pdf"));

    // A failing move restores the old name and says so.
    storage->failing.insert("move");
    field->userType("new.pdf");
    field->userEndEditing();
    settle();
    EXPECT_EQ(field->stringValue(), "Report.pdf");
    EXPECT_EQ(viewer->infos, Strings{"Error: Could not rename file: Report.pdf"});
    EXPECT_TRUE(log->contains(Level::error, "Move file failed: refused by the storage"));

    // Two rows selected: the column becomes editable and the first row is scrolled to, but no edit starts.
    select({"Report.pdf", "Other"});
    table->renameAction(nullptr);
    EXPECT_TRUE(table->tableView()->tableColumns()[0]->isEditable());
    EXPECT_EQ(table->tableView()->lastScrolledRow(), row("Report.pdf"));
    EXPECT_EQ(table->editingProtocolStorageItemIndex(), -1);
}

TEST_F(FileStorageTableTest, RenamesTheItemWhoseEditBeganAfterTheRowsChanged) {
    show();
    open("Docs");
    storage->failing.clear();
    // Sorted while the name is edited: the row now holds another entry.
    auto field = beginRename("Other");
    table->tableView()->userClickColumnHeader(0);
    ASSERT_NE(row("Other"), table->editingProtocolStorageItemIndex());
    field->userType("Renamed");
    field->userEndEditing();
    settle();
    EXPECT_EQ(storage->calls.front(), "move Docs/Other -> Docs/Renamed");

    // No longer listed when the edit ends: nothing is sent.
    field = beginRename("Report.pdf");
    storage->folders["Docs"].erase(storage->folders["Docs"].begin());
    table->reloadCurrentFolder();
    settle();
    storage->calls.clear();
    field->userType("Gone.pdf");
    field->userEndEditing();
    settle();
    EXPECT_TRUE(storage->calls.empty());
    EXPECT_EQ(table->editingProtocolStorageItemIndex(), -1);

    // Without a storage the end of an edit is only logged.
    field = beginRename("Other");
    viewer->withStorage = false;
    field->userType("x");
    field->userEndEditing();
    EXPECT_TRUE(log->contains(Level::error, "Error: viewerManager or fileStorage not initialized"));
    EXPECT_NE(table->editingProtocolStorageItemIndex(), -1);
    EXPECT_TRUE(field->isEditable());
}

TEST_F(FileStorageTableTest, CreatesAFolderInTheFolderOnShowUnderItsNameOrTheDefault) {
    const struct {
        const char *typed;
        const char *created;
        Strings window;
    } cases[] = {
        {"Reports 2024", "create Docs/REPORTS/Reports 2024", {}},
        {"", "create Docs/REPORTS/New Folder", {}},
        {"  ", "create Docs/REPORTS/New Folder", {}},
        {"AUX",
         "create Docs/REPORTS/New Folder",
         {"alert Invalid folder name | InvalidArgument: Enter a new folder name"}},
    };
    show();
    open("Docs/REPORTS");
    // Sorted by size: the new row still goes on top.
    storage->folders["Docs/REPORTS"] = {entry("Docs/REPORTS/big", false, 9), entry("Docs/REPORTS/small", false, 1)};
    table->reloadCurrentFolder();
    settle();
    table->tableView()->userClickColumnHeader(2);
    for (const auto &c : cases) {
        storage->calls.clear();
        side->calls.clear();
        table->createFolderAction(nullptr);
        settle();
        EXPECT_EQ(table->newProtocolStorageItemIndex(), 0);
        EXPECT_EQ(table->filteredItems().front().path(), "Docs/REPORTS/");
        EXPECT_EQ(table->tableView()->selectedRowIndexes(), std::set<int>{0});
        auto field = cell(0, 0)->textField();
        EXPECT_EQ(field->stringValue(), "");
        field->userType(c.typed);
        field->userEndEditing();
        settle();
        EXPECT_EQ(table->newProtocolStorageItemIndex(), -1);
        EXPECT_EQ(storage->calls, (Strings{c.created, "list Docs/REPORTS"})) << c.typed;
        Strings alerts;
        std::copy_if(side->calls.begin(), side->calls.end(), std::back_inserter(alerts), [](const std::string &call) {
            return call.rfind("alert", 0) == 0;
        });
        EXPECT_EQ(alerts, c.window) << c.typed;
    }
    storage->failing.insert("create");
    table->createFolderAction(nullptr);
    settle();
    auto field = cell(0, 0)->textField();
    field->userType("Taken");
    field->userEndEditing();
    settle();
    EXPECT_EQ(viewer->infos, Strings{"Error: Could not create folder: Taken"});
    EXPECT_TRUE(log->contains(Level::error, "Create folder failed: refused by the storage"));
}

TEST(WindowsFileNameRestrictions, RefusesTheReservedNamesExactlyAndTheNineCharacters) {
    EXPECT_EQ(WindowsFileNameRestrictions::reservedNames().size(), 24u);
    EXPECT_EQ(
        WindowsFileNameRestrictions::invalidCharacters(), (Strings{"<", ">", ":", "\"", "/", "\\", "|", "?", "*"}));
    for (const char *refused : {"CON", "LPT0", "COM9", "NUL", "a<b", "a>b", "c:", "\"q\"", "x/y", "x\\y", "p|q", "*"}) {
        EXPECT_TRUE(WindowsFileNameRestrictions::isRefused(refused)) << refused;
    }
    for (const char *allowed : {"con", "CON.txt", " CON", "COM10", "LPT", "report.pdf", ""}) {
        EXPECT_FALSE(WindowsFileNameRestrictions::isRefused(allowed)) << allowed;
    }
}

} // namespace
