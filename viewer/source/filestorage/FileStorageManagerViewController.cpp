#include "viewer/filestorage/FileStorageManagerViewController.h"

#include "viewer/FileStorageManagerViewControllerDelegate.h"
#include "viewer/INotificationManager.h"
#include "viewer/IViewerManager.h"
#include "viewer/TarnikViewerDelegate.h"
#include "viewer/ViewerInfoJobItem.h"
#include "viewer/ViewerNibs.h"
#include "viewer/ViewerTextHelpers.h"

#include "platform/logging/LogManager.h"
#include "protocols/FileStorage.h"

#include "platform/async/MainExecutor.h"
#include "platform/async/MainThread.h"
#include "platform/async/Spawn.h"
#include "platform/core/CallbackGuard.h"
#include "platform/foundation/Uuid.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TableCellView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TextField.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <limits>

namespace viewer {

namespace ui = platform::ui;
using protocols::ProtocolStorageItemType;

namespace {

// The storage's error text of a failure.
std::string describe(const std::exception_ptr &failure) {
    return platform::core::describeFailure(failure);
}

// |text| under Unicode case folding.
std::string folded(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .foldCase()
        .toUTF8String(out);
    return out;
}

std::vector<std::string> split(std::string_view path, bool keepEmpty) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        std::string_view piece = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        if (keepEmpty || !piece.empty()) {
            pieces.emplace_back(piece);
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return pieces;
}

// A decimal number with ICU's digits, grouping and separator of the user's locale, at most |fractionDigits|.
std::string formatDecimal(const std::string &decimal, int fractionDigits) {
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = icu::number::NumberFormatter::withLocale(icu::Locale::getDefault())
                         .precision(icu::number::Precision::maxFraction(fractionDigits));
    auto formatted = formatter.formatDecimal(decimal, status);
    std::string out;
    if (U_SUCCESS(status)) {
        formatted.toString(status).toUTF8String(out);
    }
    return U_SUCCESS(status) ? out : decimal;
}

// |bytes| divided by |unit| (1000 or 1,000,000) as an exact decimal text.
std::string quotient(std::uint64_t bytes, std::uint64_t unit, int digits) {
    std::string fraction = std::to_string(bytes % unit);
    fraction.insert(0, static_cast<std::size_t>(digits) - fraction.size(), '0');
    return std::to_string(bytes / unit) + "." + fraction;
}

} // namespace

const std::vector<std::string> &FileStorageManagerViewController::readOnlyPaths() {
    static const std::vector<std::string> paths = {"", "/", "Google Drive", "OneDrive"};
    return paths;
}

FileStorageManagerViewController::FileStorageManagerViewController(
    const std::shared_ptr<IViewerManager> &viewerManager,
    std::shared_ptr<INotificationManager> notificationManager,
    platform::logging::Logger logger)
    : viewerManager_(viewerManager), notificationManager_(std::move(notificationManager)), logger_(std::move(logger)) {}

std::shared_ptr<FileStorageManagerViewController> FileStorageManagerViewController::create(
    const std::shared_ptr<IViewerManager> &viewerManager, std::shared_ptr<INotificationManager> notifications) {
    return std::make_shared<FileStorageManagerViewController>(
        viewerManager, std::move(notifications), platform::logging::getLogger());
}

std::weak_ptr<FileStorageManagerViewController> FileStorageManagerViewController::weakSelf() {
    return std::static_pointer_cast<FileStorageManagerViewController>(shared_from_this());
}

void FileStorageManagerViewController::setWindowDelegate(
    const std::shared_ptr<FileStorageManagerViewControllerDelegate> &delegate) {
    windowDelegate_ = delegate;
}

bool FileStorageManagerViewController::isDownloadAllowed() {
    // Asked at each decision, so that the permission of the session now applies.
    if (auto delegate = windowDelegate_.lock()) {
        return delegate->isDownloadAllowed(*this);
    }
    return isDownloadAllowed_;
}

std::string FileStorageManagerViewController::translate(const std::string &key) const {
    auto manager = viewerManager_.lock();
    auto delegate = manager ? manager->tarnikViewerDelegate() : nullptr;
    return delegate ? delegate->onTranslationRequest(ViewerTranslateType::label, key, key) : key;
}

// -- view --------------------------------------------------------------------------------------------------------

std::shared_ptr<ui::View> FileStorageManagerViewController::buildView() {
    const ui::Rect bounds{{0, 0}, {800, 600}};
    auto view = std::make_shared<ui::View>(bounds);
    view->setIdentifier(fileStorageManagerNibName);
    view->setAutoresizingMask(ui::autoresizeWidth | ui::autoresizeHeight);
    auto table = std::make_shared<ui::TableView>(bounds);
    table->setIdentifier("tableView");
    table->setAutoresizingMask(ui::autoresizeWidth | ui::autoresizeHeight);
    const struct {
        const char *identifier;
        const char *title;
        const char *key;
        double width;
    } columns[] = {
        {pathCellId, "Path", "path", 420},
        {"LastModifiedCellID", "Last Modified", "date", 220},
        {"SizeCellID", "Size", "size", 140},
    };
    for (const auto &entry : columns) {
        auto column = std::make_shared<ui::TableColumn>(entry.identifier);
        column->setTitle(entry.title);
        column->setWidth(entry.width);
        column->setSortDescriptorPrototype(ui::SortDescriptor{entry.key, true});
        table->addTableColumn(column);
        const bool withImage = std::string_view(entry.identifier) == pathCellId;
        table->registerCellView(entry.identifier, [identifier = std::string(entry.identifier), withImage] {
            auto cell = std::make_shared<ui::TableCellView>(ui::Rect{{0, 0}, {100, 24}});
            cell->setIdentifier(identifier);
            cell->setTextField(ui::TextField::label(""));
            cell->setHasImageView(withImage);
            return cell;
        });
    }
    view->addSubview(table);
    return view;
}

std::shared_ptr<ui::View> FileStorageManagerViewController::loadView() {
    auto view = nib::loadView(fileStorageManagerNibName);
    return view ? view : ViewController::loadView();
}

void FileStorageManagerViewController::viewDidLoad() {
    tableView_ = view()->find<ui::TableView>("tableView");
    setupTableView();
    listFolder("");
}

void FileStorageManagerViewController::setupTableView() {
    if (!tableView_) {
        logger_.error("The file table's layout has no table");
        return;
    }
    auto self = std::static_pointer_cast<FileStorageManagerViewController>(shared_from_this());
    tableView_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    tableView_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
    auto weak = weakSelf();
    tableView_->setDoubleAction([weak](ui::TableView &) {
        if (auto s = weak.lock()) {
            s->tableViewDoubleClick();
        }
    });
    auto menu = makeContextMenu();
    menu->needsUpdate = [weak](ui::Menu &m) {
        if (auto s = weak.lock()) {
            s->menuNeedsUpdate(m);
        }
    };
    tableView_->setMenu(menu);
    localizeColumnTitles();
}

std::shared_ptr<ui::Menu> FileStorageManagerViewController::makeContextMenu() {
    auto menu = std::make_shared<ui::Menu>();
    auto manager = viewerManager_.lock();
    if (!manager || !manager->tarnikViewerDelegate()) {
        return menu;
    }
    using Action = void (FileStorageManagerViewController::*)(ui::MenuItem *);
    const struct {
        int tag;
        const char *key;
        Action action;
    } entries[] = {
        {1, "Download", &FileStorageManagerViewController::downloadFileAction},
        {2, "Open", &FileStorageManagerViewController::openFolderAction},
        {3, "Rename", &FileStorageManagerViewController::renameAction},
        {4, "Delete", &FileStorageManagerViewController::deleteFileAction},
    };
    auto weak = weakSelf();
    for (const auto &entry : entries) {
        auto item = std::make_shared<ui::MenuItem>(translate(entry.key));
        item->tag = entry.tag;
        item->action = [weak, action = entry.action](ui::MenuItem &sender) {
            if (auto s = weak.lock()) {
                ((*s).*action)(&sender);
            }
        };
        menu->addItem(item);
    }
    return menu;
}

void FileStorageManagerViewController::localizeColumnTitles() {
    auto manager = viewerManager_.lock();
    if (!tableView_ || !manager || !manager->tarnikViewerDelegate()) {
        return;
    }
    for (const char *title : {"Path", "Size"}) {
        for (const auto &column : tableView_->tableColumns()) {
            if (column->title() == title) {
                column->setTitle(translate(title));
                break;
            }
        }
    }
}

bool FileStorageManagerViewController::isReadOnlyPath(const std::string &path) const {
    const auto &paths = readOnlyPaths();
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// -- texts ---------------------------------------------------------------------------------------------------------

std::string FileStorageManagerViewController::formatSize(std::uint64_t bytes) {
    // Bytes, KB and MB only, base 1000: a gigabyte and more is shown in MB. Sizes past the signed range are shown
    // as they are, unsigned.
    if (bytes < 1000) {
        return formatDecimal(std::to_string(bytes), 0) + (bytes == 1 ? " byte" : " bytes");
    }
    // Below what rounds to 1,000 KB.
    if (bytes < 999500) {
        return formatDecimal(quotient(bytes, 1000, 3), 0) + " KB";
    }
    return formatDecimal(quotient(bytes, 1000000, 6), 1) + " MB";
}

std::string FileStorageManagerViewController::formatDate(std::chrono::system_clock::time_point date) {
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kShort, icu::DateFormat::kShort));
    if (!format) {
        return {};
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString text;
    format->format(static_cast<UDate>(ms), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// -- paths ---------------------------------------------------------------------------------------------------------

std::string FileStorageManagerViewController::parentPath(std::string_view path) {
    auto pieces = split(path, false);
    if (pieces.empty()) {
        return {};
    }
    pieces.pop_back();
    std::string parent;
    for (const auto &piece : pieces) {
        parent += (parent.empty() ? "" : "/") + piece;
    }
    return parent;
}

std::string FileStorageManagerViewController::joinedPath(std::string_view folder, std::string_view name) {
    std::string path;
    for (const auto &piece : split(folder, false)) {
        path += piece + "/";
    }
    return path + std::string(name);
}

std::string FileStorageManagerViewController::displayName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// -- listing -------------------------------------------------------------------------------------------------------

void FileStorageManagerViewController::listFolder(const std::string &path) {
    startListing(path, equalsIgnoringCase(currentFolder_, path));
}

void FileStorageManagerViewController::startListing(std::string path, bool sameFolder) {
    auto weak = weakSelf();
    auto logger = logger_;
    platform::async::spawn(
        platform::async::MainExecutor::shared(),
        [weak, path, sameFolder, logger]() -> platform::async::Task<void> {
            auto self = weak.lock();
            auto manager = self ? self->viewerManager_.lock() : nullptr;
            auto storage = manager ? manager->getFileStorage() : nullptr;
            if (!storage) {
                logger.error("Error: viewerManager or fileStorage not initialized");
                co_return;
            }
            auto notifications = self->notificationManager_;
            self.reset();
            manager.reset();
            std::vector<platform::mivo::FilestorageItem> items;
            std::exception_ptr failure;
            try {
                items = co_await storage->listFolder(path);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                logger.error("Error while calling listFolder for path: " + path + " with Error: " + describe(failure));
                platform::async::executeOnMainThread([notifications, path] {
                    if (notifications) {
                        notifications->addInfoJob(std::make_shared<ViewerInfoJobItem>(
                            platform::foundation::Uuid::random().uuidString(),
                            "Error",
                            "Error while calling listFolder for path: " + path,
                            std::nullopt,
                            std::nullopt,
                            std::chrono::system_clock::now(),
                            std::nullopt));
                    }
                });
                co_return;
            }
            self = weak.lock();
            if (!self) {
                co_return;
            }
            self->currentFolder_ = path;
            self->updateStorageItems(items);
            if (!sameFolder) {
                if (auto delegate = self->windowDelegate_.lock()) {
                    delegate->folderDidChange(*self);
                }
            }
        },
        logger_);
}

void FileStorageManagerViewController::updateStorageItems(const std::vector<platform::mivo::FilestorageItem> &items) {
    storageItems_ = convertToProtocolStorageItems(items);
    filterItems(filterSearchTerm_);
}

std::vector<FileStorageManagerViewController::Item> FileStorageManagerViewController::convertToProtocolStorageItems(
    const std::vector<platform::mivo::FilestorageItem> &items) const {
    const auto now = std::chrono::system_clock::now();
    std::vector<Item> converted;
    converted.reserve(items.size());
    for (const auto &item : items) {
        if (item.itemType != platform::mivo::FilestorageItem::kFile &&
            item.itemType != platform::mivo::FilestorageItem::kFolder) {
            logger_.debug("Received file with null ItemType");
            continue;
        }
        converted.emplace_back(
            item.path,
            item.mimeType.value_or(""),
            item.isFolder() ? ProtocolStorageItemType::Directory : ProtocolStorageItemType::File,
            item.timestamp.value_or(now),
            item.size);
    }
    return converted;
}

void FileStorageManagerViewController::filterItems(const std::string &searchTerm) {
    filterSearchTerm_ = searchTerm;
    if (searchTerm.empty()) {
        filteredItems_ = storageItems_;
    } else {
        const std::string term = folded(searchTerm);
        filteredItems_.clear();
        for (const auto &item : storageItems_) {
            if (folded(displayName(item.path())).find(term) != std::string::npos) {
                filteredItems_.push_back(item);
            }
        }
    }
    if (tableView_) {
        tableView_->reloadData();
    }
}

// -- navigation ----------------------------------------------------------------------------------------------------

void FileStorageManagerViewController::goBack() {
    forwardStack_.push_back(currentFolder_);
    auto weak = weakSelf();
    platform::async::MainExecutor::shared().post([weak] {
        if (auto self = weak.lock()) {
            self->listFolder(parentPath(self->currentFolder_));
        }
    });
}

void FileStorageManagerViewController::goForward() {
    if (forwardStack_.empty()) {
        listFolder(currentFolder_);
        return;
    }
    std::string next = std::move(forwardStack_.back());
    forwardStack_.pop_back();
    listFolder(next);
}

void FileStorageManagerViewController::openFolder(const std::string &path) {
    startListing(path, equalsIgnoringCase(currentFolder_, path));
    const bool known = std::any_of(forwardStack_.begin(), forwardStack_.end(), [&](const std::string &entry) {
        return equalsIgnoringCase(entry, path);
    });
    if (!known) {
        forwardStack_.clear();
    }
}

platform::async::Task<void> FileStorageManagerViewController::insertNewFolderRow() {
    filteredItems_.insert(
        filteredItems_.begin(),
        Item(currentFolder_ + "/", "", ProtocolStorageItemType::Directory, std::chrono::system_clock::now(), 0));
    newFolderParent_ = currentFolder_;
    if (tableView_) {
        tableView_->scrollRowToVisible(0);
        tableView_->reloadData();
        tableView_->selectRowIndexes({0}, false);
        if (auto column = tableView_->tableColumnWithIdentifier(pathCellId)) {
            column->setEditable(true);
        }
    }
    auto weak = weakSelf();
    platform::async::executeOnMainThread([weak] {
        auto self = weak.lock();
        if (!self || !self->tableView_) {
            return;
        }
        const int column = self->nameColumnIndex();
        auto cell = std::dynamic_pointer_cast<ui::TableCellView>(self->tableView_->viewAt(column, 0, true));
        if (!cell || !cell->textField()) {
            return;
        }
        cell->textField()->setEditable(true);
        cell->textField()->setOnEndEditing([weak](ui::TextField &field) {
            if (auto s = weak.lock()) {
                s->controlTextDidEndEditing(field);
            }
        });
        self->newProtocolStorageItemIndex_ = 0;
        if (cell->window() != nullptr) {
            self->tableView_->editColumn(column, 0);
        }
    });
    co_return;
}

std::string FileStorageManagerViewController::makeNewFolderName(const std::string &folder) const {
    std::vector<std::int64_t> numbers;
    for (const auto &item : storageItems_) {
        if (item.path().rfind(folder, 0) != 0) {
            continue;
        }
        const std::string name = displayName(item.path());
        if (name != "New Folder" && name.rfind("New Folder ", 0) != 0) {
            continue;
        }
        std::vector<std::string> pieces;
        for (std::size_t start = 0; start <= name.size();) {
            const std::size_t blank = std::min(name.find(' ', start), name.size());
            pieces.push_back(name.substr(start, blank - start));
            start = blank + 1;
        }
        if (pieces.size() == 2) {
            numbers.push_back(1);
            continue;
        }
        const std::string &third = pieces[2];
        const char *begin = third.data();
        const char *end = third.data() + third.size();
        if (begin != end && *begin == '+') {
            ++begin;
        }
        std::int64_t value = 0;
        auto [at, error] = std::from_chars(begin, end, value);
        if (error == std::errc() && at == end && begin != end) {
            numbers.push_back(value);
        }
    }
    std::sort(numbers.begin(), numbers.end());
    std::int64_t n = numbers.empty() ? 0 : numbers.front();
    for (std::int64_t number : numbers) {
        if (number != n || n == std::numeric_limits<std::int64_t>::max()) {
            break;
        }
        ++n;
    }
    return n == 0 ? std::string("New Folder") : "New Folder " + std::to_string(n);
}

int FileStorageManagerViewController::nameColumnIndex() const {
    if (!tableView_) {
        return -1;
    }
    auto column = tableView_->tableColumnWithIdentifier(pathCellId);
    return column ? tableView_->columnIndex(*column) : -1;
}

} // namespace viewer
