// The file table's rows, cells, order, selection, context menu, actions and name editing
// (FileStorageManagerViewController.h).
#include "viewer/filestorage/FileStorageManagerViewController.h"

#include "viewer/FileStorageManagerViewControllerDelegate.h"
#include "viewer/IViewerManager.h"
#include "viewer/ViewerTextHelpers.h"
#include "viewer/filestorage/WindowsFileNameRestrictions.h"

#include "protocols/FileStorage.h"

#include "platform/async/MainExecutor.h"
#include "platform/async/Spawn.h"
#include "platform/core/CallbackGuard.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TableCellView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace viewer {

namespace ui = platform::ui;
using protocols::ProtocolStorageItemType;

namespace {

// Identifiers that viewFor() passes to makeView(); they must match those the table's cells are
// registered under. The name column uses pathCellId, by which renameAction() also finds its
// column.
constexpr const char *lastModifiedCellId = "LastModifiedCellID";
constexpr const char *sizeCellId = "SizeCellID";

// |path| in canonical composition (NFC), as UTF-8: its bytes order as its code points do.
std::string composed(const std::string &path) {
    // ICU calls do nothing when the status passed in already holds a failure, so it has to start
    // as U_ZERO_ERROR. The normalizer belongs to ICU and must not be deleted. On failure the path
    // is returned unchanged, so sorting still works, only on the raw bytes.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || nfc == nullptr) {
        return path;
    }
    // An "é" stored as e plus a combining accent (65 CC 81) and one stored as a single character
    // (C3 A9) both come out as C3 A9. Without this, the first would sort before "f" and the second
    // after "z", though they look alike.
    icu::UnicodeString normalized =
        nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(path.data(), std::int32_t(path.size()))), status);
    if (U_FAILURE(status)) {
        return path;
    }
    std::string out;
    normalized.toUTF8String(out);
    return out;
}

bool isDirectory(const protocols::ProtocolStorageItem &item) {
    return item.itemType() == ProtocolStorageItemType::Directory;
}

void setVisible(ui::Menu &menu, int tag, bool visible) {
    // A menu without an item of this tag is left alone.
    if (auto item = menu.itemWithTag(tag)) {
        item->hidden = !visible;
    }
}

} // namespace

// -- rows and cells ------------------------------------------------------------------------------------------------

int FileStorageManagerViewController::numberOfRows(ui::TableView &) {
    // Rows are plain indexes into filteredItems_. Whoever changes that vector must reload the
    // table, or its rows and selection will point at other entries.
    return static_cast<int>(filteredItems_.size());
}

std::shared_ptr<ui::View>
FileStorageManagerViewController::viewFor(ui::TableView &tableView, ui::TableColumn &column, int row) {
    // A row past the end, as when the list has shrunk since the table last counted it, gets no
    // cell.
    if (row < 0 || static_cast<std::size_t>(row) >= filteredItems_.size()) {
        return nullptr;
    }
    const Item &item = filteredItems_[static_cast<std::size_t>(row)];
    // The columns are told apart by their place: name, last modified, size.
    const auto &columns = tableView.tableColumns();
    std::string identifier;
    std::string text;
    // The column object itself is compared with the one at each position, not its identifier.
    // Adding or moving a column therefore means changing this chain too.
    if (!columns.empty() && columns[0].get() == &column) {
        identifier = pathCellId;
        text = displayName(item.path());
    } else if (columns.size() > 1 && columns[1].get() == &column) {
        identifier = lastModifiedCellId;
        text = isDirectory(item) ? "--" : formatDate(item.lastModifiedDate());
    } else if (columns.size() > 2 && columns[2].get() == &column) {
        identifier = sizeCellId;
        text = isDirectory(item) ? "--" : formatSize(item.size());
    }
    auto cell = tableView.makeView(identifier);
    if (!cell) {
        return nullptr;
    }
    // Text and icon are each set only where the cell has a place for them, so one path serves
    // cells with and without an image.
    if (cell->textField()) {
        cell->textField()->setStringValue(text);
    }
    if (cell->hasImageView()) {
        cell->setIconName(isDirectory(item) ? "folder" : "text-x-generic");
    }
    return cell;
}

// -- order ---------------------------------------------------------------------------------------------------------

bool FileStorageManagerViewController::isOrderedBefore(
    const Item &a, const Item &b, const std::vector<ui::SortDescriptor> &descriptors) {
    // The first descriptor that tells the two items apart decides, and later ones only break ties:
    // with size then path, two files of 10 bytes are ordered by path. A key not handled below is
    // passed over.
    for (const auto &descriptor : descriptors) {
        const bool up = descriptor.ascending;
        if (descriptor.key == "path") {
            const std::string pa = composed(a.path());
            const std::string pb = composed(b.path());
            if (pa != pb) {
                // Descending order swaps the operands instead of negating the result. Negation
                // would make equal items come before each other, which breaks the strict ordering
                // std::stable_sort requires.
                return up ? pa < pb : pb < pa;
            }
        } else if (descriptor.key == "size") {
            if (a.size() != b.size()) {
                return up ? a.size() < b.size() : b.size() < a.size();
            }
        } else if (descriptor.key == "date") {
            // Folders form one block ahead of the files when ascending and behind them when
            // descending. For a folder a and a file b, ascending gives true == true, so a comes
            // first; descending gives true == false, so it does not.
            if (isDirectory(a) != isDirectory(b)) {
                return isDirectory(a) == up;
            }
            if (a.lastModifiedDate() != b.lastModifiedDate()) {
                return up ? a.lastModifiedDate() < b.lastModifiedDate() : b.lastModifiedDate() < a.lastModifiedDate();
            }
        }
    }
    // Items that no descriptor separates are equal, and the answer must be false whichever way
    // round they are passed.
    return false;
}

void FileStorageManagerViewController::sortDescriptorsDidChange(
    ui::TableView &tableView, const std::vector<ui::SortDescriptor> &) {
    // The order is read from the table itself; the list passed in is not used.
    const auto descriptors = tableView.sortDescriptors();
    // Being stable, the sort leaves ties in their former order: after sorting by path and then by
    // size alone, files of equal size are still in path order.
    std::stable_sort(filteredItems_.begin(), filteredItems_.end(), [&](const Item &a, const Item &b) {
        return isOrderedBefore(a, b, descriptors);
    });
    tableView.reloadData();
}

// -- selection -----------------------------------------------------------------------------------------------------

std::vector<FileStorageManagerViewController::Item> FileStorageManagerViewController::selectedItems() const {
    // The items are copied, so callers can keep them while the list is replaced.
    std::vector<Item> items;
    if (!tableView_) {
        return items;
    }
    for (int row : tableView_->selectedRowIndexes()) {
        // Indexes outside the list are dropped, so the result can be shorter than the selection.
        // selectionDidChange() compares the two counts to notice this.
        if (row >= 0 && static_cast<std::size_t>(row) < filteredItems_.size()) {
            items.push_back(filteredItems_[static_cast<std::size_t>(row)]);
        }
    }
    return items;
}

ViewSelectionState FileStorageManagerViewController::getSelectionState() {
    ViewSelectionState state;
    // Counts the table's raw indexes, including ones that no longer have an item. A single such
    // index still sets singleSelection, but neither of the flags that depend on the item's kind.
    const std::size_t selected = tableView_ ? tableView_->selectedRowIndexes().size() : 0;
    if (selected == 0) {
        state.noSelection = true;
        return state;
    }
    const auto items = selectedItems();
    // The emptiness test is needed because std::none_of is true for an empty range.
    state.hasOnlyFiles = !items.empty() && std::none_of(items.begin(), items.end(), isDirectory);
    if (selected == 1) {
        state.singleSelection = true;
        // The size check comes first because front() on an empty vector is undefined.
        state.hasSingleDirectory = items.size() == 1 && isDirectory(items.front());
    }
    return state;
}

void FileStorageManagerViewController::selectionDidChange(ui::TableView &tableView) {
    const auto &rows = tableView.selectedRowIndexes();
    // Deleting needs one item for each selected row. With three rows selected and one of them past
    // the end of the list, only two items come back and deletion stays disabled.
    const auto items = selectedItems();
    const bool readOnly = isReadOnlyPath(currentFolder_);
    // Nothing may be deleted in a read-only folder, whatever is selected there.
    const bool deletable = !rows.empty() && items.size() == rows.size() &&
                           std::none_of(items.begin(), items.end(), isDirectory) && !readOnly;
    auto delegate = windowDelegate_.lock();
    if (!delegate) {
        return;
    }
    delegate->setDeleteEnabled(deletable);
    // In a read-only folder the actions are of use only on a single selected folder. Elsewhere
    // this method leaves their state alone.
    if (readOnly) {
        delegate->setActionsEnabled(rows.size() == 1 && items.size() == 1 && isDirectory(items.front()));
    }
}

void FileStorageManagerViewController::menuNeedsUpdate(ui::Menu &menu) {
    const ViewSelectionState state = getSelectionState();
    const bool readOnly = isReadOnlyPath(currentFolder_);
    // One file selected in a writable folder, with downloads allowed, shows tags 1, 3 and 4 and
    // hides 2. In a read-only folder only tag 2 can show, and only for a single folder.
    setVisible(menu, 1, !readOnly && isDownloadAllowed() && state.hasOnlyFiles);
    setVisible(menu, 2, state.hasSingleDirectory);
    setVisible(menu, 3, !readOnly && state.singleSelection);
    setVisible(menu, 4, !readOnly && state.hasOnlyFiles);
}

void FileStorageManagerViewController::tableViewDoubleClick() {
    if (!tableView_ || tableView_->selectedRowIndexes().size() != 1) {
        return;
    }
    const int row = tableView_->selectedRow();
    if (row < 0 || static_cast<std::size_t>(row) >= filteredItems_.size()) {
        return;
    }
    // A copy, since the vector may be replaced once a folder is opened or a transfer starts.
    const Item item = filteredItems_[static_cast<std::size_t>(row)];
    if (isDirectory(item)) {
        // Posted instead of called, so the folder opens after the table has finished handling the
        // click and its rows are not replaced underneath it. The weak pointer lets a controller
        // that has gone in the meantime be skipped.
        auto weak = weakSelf();
        platform::async::MainExecutor::shared().post([weak, path = item.path()] {
            if (auto self = weak.lock()) {
                self->openFolder(path);
            }
        });
    } else if (isDownloadAllowed()) {
        downloadFile(item);
    } else {
        logger_.error("File download is disabled for this user");
    }
}

// -- actions -------------------------------------------------------------------------------------------------------

void FileStorageManagerViewController::downloadFileAction(ui::MenuItem *) {
    // Each item becomes a transfer of its own, with its own job and its own outcome, so one
    // failing does not stop the others.
    for (const auto &item : selectedItems()) {
        downloadFile(item);
    }
    if (tableView_) {
        tableView_->reloadData();
    }
}

void FileStorageManagerViewController::openFolderAction(ui::MenuItem *) {
    if (!tableView_) {
        return;
    }
    const int row = tableView_->selectedRow();
    if (row < 0 || static_cast<std::size_t>(row) >= filteredItems_.size()) {
        return;
    }
    // The kind of entry is not tested here, so the action must be offered for folders alone.
    openFolder(filteredItems_[static_cast<std::size_t>(row)].path());
}

// Only prepares the edit: it opens the name cell for typing and notes which item is meant. The
// rename itself starts in controlTextDidEndEditing(), once the user has finished.
void FileStorageManagerViewController::renameAction(ui::MenuItem *) {
    if (!tableView_) {
        return;
    }
    const int row = tableView_->selectedRow();
    if (row < 0 || static_cast<std::size_t>(row) >= filteredItems_.size()) {
        return;
    }
    if (auto column = tableView_->tableColumnWithIdentifier(pathCellId)) {
        column->setEditable(true);
    }
    tableView_->scrollRowToVisible(row);
    // Editing needs exactly one selected row; selectedRow() alone would also give a row for a
    // larger selection.
    if (tableView_->selectedRowIndexes().size() != 1) {
        return;
    }
    const int column = nameColumnIndex();
    auto cell = std::dynamic_pointer_cast<ui::TableCellView>(tableView_->viewAt(column, row, true));
    if (!cell || !cell->textField()) {
        return;
    }
    cell->textField()->setEditable(true);
    // The field keeps this callback, so a strong pointer in it would keep the controller alive for
    // as long as the cell.
    auto weak = weakSelf();
    cell->textField()->setOnEndEditing([weak](ui::TextField &field) {
        if (auto self = weak.lock()) {
            self->controlTextDidEndEditing(field);
        }
    });
    // Noted before editing begins, because the end-editing callback depends on both values. The
    // index serves there only as a sign that a rename is under way, with -1 for none; the path is
    // what finds the item again.
    editingProtocolStorageItemIndex_ = row;
    editingItemPath_ = filteredItems_[static_cast<std::size_t>(row)].path();
    // Editing can start only in a cell that is part of a window.
    if (cell->window() != nullptr) {
        tableView_->editColumn(column, row);
    }
}

void FileStorageManagerViewController::deleteFileAction(ui::MenuItem *) {
    // This copy goes into the sheet's callback, so exactly the items named in the question are
    // deleted, even if the selection or the listing changes while the sheet is open.
    const auto items = selectedItems();
    // With nothing left to delete, the button's state is out of step with the list, so it is
    // disabled and the folder listed afresh.
    if (items.empty()) {
        if (auto delegate = windowDelegate_.lock()) {
            delegate->setDeleteEnabled(false);
        }
        startListing(currentFolder_, true);
        return;
    }
    // A deletion cannot be undone: the user confirms it first.
    ui::Window *window = isViewLoaded() ? view()->window() : nullptr;
    if (window == nullptr) {
        logger_.error("Cannot ask to confirm the deletion: the file table has no window");
        return;
    }
    auto alert = std::make_shared<ui::Alert>();
    alert->alertStyle = ui::Alert::Style::warning;
    alert->messageText = translate("Delete") + "?";
    // One name per line: the first gets no break before it, so two files read "a.txt", a line
    // break, "b.txt".
    for (const auto &item : items) {
        alert->informativeText += (alert->informativeText.empty() ? "" : "\n") + displayName(item.path());
    }
    // Yes has to be added first, because the callback takes firstButtonReturn as consent. Swapping
    // these two lines would make No delete the files.
    alert->addButton(translate("Yes"));
    alert->addButton(translate("No"));
    auto weak = weakSelf();
    window->beginSheet(alert, [weak, items](int response) {
        auto self = weak.lock();
        if (self && response == ui::Alert::firstButtonReturn) {
            self->deleteConfirmed(items);
        }
    });
}

void FileStorageManagerViewController::deleteConfirmed(const std::vector<Item> &items) {
    // Each call hands the work to a task of its own, which also reports its failure; no error
    // comes back to this loop.
    for (const auto &item : items) {
        deleteFile(item);
    }
    if (auto delegate = windowDelegate_.lock()) {
        delegate->setDeleteEnabled(false);
    }
    startListing(currentFolder_, true);
}

void FileStorageManagerViewController::createFolderAction(ui::MenuItem *) {
    auto weak = weakSelf();
    platform::async::spawn(
        platform::async::MainExecutor::shared(),
        [weak]() -> platform::async::Task<void> {
            // The strong pointer lives across the await and keeps the controller alive until the
            // new row is done with.
            if (auto self = weak.lock()) {
                co_await self->insertNewFolderRow();
            }
        },
        logger_);
}

// -- name editing --------------------------------------------------------------------------------------------------

void FileStorageManagerViewController::controlTextDidEndEditing(ui::TextField &fieldRef) {
    // Both kinds of edit end here. A pending rename with a name that is not blank is handled
    // first, then a pending new folder; if neither applies, nothing happens. Without a storage
    // neither can be carried out.
    auto manager = viewerManager_.lock();
    auto storage = manager ? manager->getFileStorage() : nullptr;
    if (!storage) {
        logger_.error("Error: viewerManager or fileStorage not initialized");
        return;
    }
    // The tasks started below read or reset the field later, so they need a shared pointer that
    // keeps it alive beyond this callback.
    auto field = std::static_pointer_cast<ui::TextField>(fieldRef.shared_from_this());
    auto delegate = windowDelegate_.lock();
    if (editingProtocolStorageItemIndex_ != -1 && !isEmptyOrWhitespace(field->stringValue())) {
        // The item is the one whose edit began, found by its path: its row may hold another entry by now.
        auto found = std::find_if(filteredItems_.begin(), filteredItems_.end(), [&](const Item &item) {
            return editingItemPath_ && item.path() == *editingItemPath_;
        });
        // There are three outcomes: the item has vanished and is left alone, the name is refused
        // and the old one put back, or the rename starts. All three then close the edit below.
        if (found == filteredItems_.end()) {
            logger_.warning("The item being renamed is no longer listed; nothing is renamed");
        } else if (WindowsFileNameRestrictions::isRefused(field->stringValue())) {
            if (delegate) {
                delegate->showAlert("Invalid file name", "InvalidArgument: Enter a new file name");
            }
            field->setStringValue(displayName(found->path()));
        } else {
            startRename(storage, *found, field);
        }
        field->setEditable(false);
        // Cleared together, so that the next edit to end is not taken for this rename.
        editingProtocolStorageItemIndex_ = -1;
        editingItemPath_.reset();
        return;
    }
    // No new folder is waiting for a name either, so this was an ordinary end of editing.
    if (newProtocolStorageItemIndex_ == -1) {
        return;
    }
    // A refused name does not cancel the folder as it does a rename: a generated name replaces it
    // and the folder is still created. A blank name is treated alike, only without the alert.
    if (WindowsFileNameRestrictions::isRefused(field->stringValue())) {
        if (delegate) {
            delegate->showAlert("Invalid folder name", "InvalidArgument: Enter a new folder name");
        }
        field->setStringValue(makeNewFolderName(currentFolder_));
    } else if (isEmptyOrWhitespace(field->stringValue())) {
        field->setStringValue(makeNewFolderName(currentFolder_));
    }
    // Comes after the field has its final text, since the task takes the name from the field. The
    // parent noted with the new row is passed, as currentFolder_ may have moved on.
    startCreateFolder(storage, newFolderParent_, field);
    // Keeps a further end-editing callback from creating the folder a second time.
    newProtocolStorageItemIndex_ = -1;
}

void FileStorageManagerViewController::startRename(
    std::shared_ptr<protocols::FileStorage> storage, Item item, std::shared_ptr<ui::TextField> field) {
    auto weak = weakSelf();
    auto logger = logger_;
    platform::async::spawn(
        platform::async::MainExecutor::shared(),
        [weak, storage, item, field, logger]() -> platform::async::Task<void> {
            // The storage reads a path from its root: the new name goes into the item's own folder.
            const std::string target = joinedPath(parentPath(item.path()), field->stringValue());
            // The exception is carried out of the handler, so that success and failure share the
            // check below for whether the controller still exists.
            std::exception_ptr failure;
            try {
                co_await storage->moveFile(makeFilestorageItem(item), target);
            } catch (...) {
                failure = std::current_exception();
            }
            // Locked only after the await: the task holds the storage and the field, but does not
            // keep the controller alive while the move runs.
            auto self = weak.lock();
            if (!failure) {
                if (self) {
                    // Lists the folder shown now, which may no longer be the one the item was in.
                    self->startListing(self->currentFolder_, true);
                }
                co_return;
            }
            // Done before the notification is built, so the message below names the file as it is
            // still called, not the name that failed.
            field->setStringValue(displayName(item.path()));
            logger.error("Move file failed: " + platform::core::describeFailure(failure));
            if (auto manager = self ? self->viewerManager_.lock() : nullptr) {
                manager->showInfoNotification("Error", "Could not rename file: " + field->stringValue());
            }
        },
        logger_);
}

void FileStorageManagerViewController::startCreateFolder(
    std::shared_ptr<protocols::FileStorage> storage, std::string folder, std::shared_ptr<ui::TextField> field) {
    auto weak = weakSelf();
    auto logger = logger_;
    platform::async::spawn(
        platform::async::MainExecutor::shared(),
        [weak, storage, folder, field, logger]() -> platform::async::Task<void> {
            // Made in the folder the new row was added to, the name read as the task runs.
            const std::string name = field->stringValue();
            std::exception_ptr failure;
            try {
                co_await storage->createFolder(joinedPath(folder, name));
            } catch (...) {
                failure = std::current_exception();
            }
            auto self = weak.lock();
            if (!failure) {
                if (self) {
                    self->startListing(self->currentFolder_, true);
                }
                co_return;
            }
            logger.error("Create folder failed: " + platform::core::describeFailure(failure));
            if (auto manager = self ? self->viewerManager_.lock() : nullptr) {
                // Uses the copy of the name taken before the await, so the message fits the
                // request even if the field has changed since.
                manager->showInfoNotification("Error", "Could not create folder: " + name);
            }
        },
        logger_);
}

} // namespace viewer
