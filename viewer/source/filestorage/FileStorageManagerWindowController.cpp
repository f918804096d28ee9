#include "viewer/filestorage/FileStorageManagerWindowController.h"

#include "viewer/IFileStorageManagerViewController.h"
#include "viewer/IViewerManager.h"
#include "viewer/TarnikViewerDelegate.h"
#include "viewer/ToolbarItemTag.h"
#include "viewer/ViewerResources.h"

#include "platform/logging/LogManager.h"

#include "platform/ui/Alert.h"
#include "platform/ui/Box.h"
#include "platform/ui/Menu.h"
#include "platform/ui/SearchField.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace viewer {

namespace ui = platform::ui;

namespace {

using Self = FileStorageManagerWindowController;
using Action = void (Self::*)();

// The image of the viewer's resources by name, with its file when there is one.
void setResourceImage(ui::ToolbarItem &item, const std::string &name) {
    std::string path;
    if (auto found = viewerResources()->pathForResource(name, "svg")) {
        path = found->string();
    }
    item.setImage(name, path);
}

// The window's toolbar: its items and the actions menu, each sending its action to the window controller.
class FileStorageManagerToolbar final : public ui::Toolbar {
public:
    explicit FileStorageManagerToolbar(std::weak_ptr<Self> owner)
        : ui::Toolbar("FileStorageManagerToolbar"), owner_(std::move(owner)) {}

protected:
    std::shared_ptr<ui::ToolbarItem> itemForItemIdentifier(const std::string &identifier, bool) override {
        const struct {
            const char *identifier;
            ToolbarItemTag tag;
            ui::ToolbarItem::Kind kind;
            Action action;
        } entries[] = {
            {"Back", ToolbarItemTag::back, ui::ToolbarItem::Kind::button, &Self::goBackAction},
            {"Forward", ToolbarItemTag::forward, ui::ToolbarItem::Kind::button, &Self::goForwardAction},
            {"Reload", ToolbarItemTag::menuItem, ui::ToolbarItem::Kind::button, &Self::reloadAction},
            {"Delete", ToolbarItemTag::deleteItem, ui::ToolbarItem::Kind::button, &Self::deleteFileAction},
            {"Actions", ToolbarItemTag::actions, ui::ToolbarItem::Kind::pullDown, nullptr},
            {"Search", ToolbarItemTag::search, ui::ToolbarItem::Kind::view, nullptr},
        };
        for (const auto &entry : entries) {
            if (identifier != entry.identifier) {
                continue;
            }
            auto item = std::make_shared<ui::ToolbarItem>(identifier, entry.kind);
            // The reload button is found by its identifier: it carries no tag of its own.
            item->setTag(entry.tag == ToolbarItemTag::menuItem ? -1 : rawValue(entry.tag));
            item->setLabel(identifier);
            item->setToolTip(identifier);
            if (entry.action != nullptr) {
                item->setAction([owner = owner_, action = entry.action](ui::ToolbarItem &) {
                    if (auto self = owner.lock()) {
                        ((*self).*action)();
                    }
                });
            }
            if (entry.kind == ui::ToolbarItem::Kind::pullDown) {
                item->setMenu(makeActionsMenu());
            } else if (entry.kind == ui::ToolbarItem::Kind::view) {
                auto field = std::make_shared<ui::SearchField>(ui::Rect{{0, 0}, {200, 24}});
                field->setIdentifier("searchField");
                field->setPlaceholder("Search");
                field->setAction([owner = owner_](ui::Control &) {
                    if (auto self = owner.lock()) {
                        self->searchFieldChanged();
                    }
                });
                item->setView(field);
            }
            return item;
        }
        return nullptr;
    }

    std::vector<std::string> defaultItemIdentifiers() override {
        return {
            "Back",
            "Forward",
            "Reload",
            std::string(ui::toolbarFlexibleSpaceItemIdentifier),
            "Delete",
            "Actions",
            "Search"};
    }

private:
    std::shared_ptr<ui::Menu> makeActionsMenu() const {
        auto menu = std::make_shared<ui::Menu>();
        const struct {
            ToolbarItemTag tag;
            const char *title;
            Action action;
        } entries[] = {
            {ToolbarItemTag::menuItem, "", nullptr},
            {ToolbarItemTag::download, "Download", &Self::downloadFileAction},
            {ToolbarItemTag::open, "Open", &Self::openFolderAction},
            {ToolbarItemTag::rename, "Rename", &Self::renameAction},
            {ToolbarItemTag::separator, "", nullptr},
            {ToolbarItemTag::upload, "Upload", &Self::uploadFileAction},
            {ToolbarItemTag::createFolder, "CreateFolder", &Self::createFolderAction},
        };
        for (const auto &entry : entries) {
            auto item = entry.tag == ToolbarItemTag::separator ? ui::MenuItem::separator()
                                                               : std::make_shared<ui::MenuItem>(entry.title);
            item->tag = rawValue(entry.tag);
            if (entry.action != nullptr) {
                item->action = [owner = owner_, action = entry.action](ui::MenuItem &) {
                    if (auto self = owner.lock()) {
                        ((*self).*action)();
                    }
                };
            }
            menu->addItem(item);
        }
        menu->needsUpdate = [owner = owner_](ui::Menu &m) {
            if (auto self = owner.lock()) {
                self->menuNeedsUpdate(m);
            }
        };
        return menu;
    }

    std::weak_ptr<Self> owner_;
};

void setHidden(ui::Menu &menu, ToolbarItemTag tag, bool hidden) {
    if (auto item = menu.itemWithTag(rawValue(tag))) {
        item->hidden = hidden;
    }
}

} // namespace

FileStorageManagerWindowController::FileStorageManagerWindowController()
    : FileStorageManagerWindowController(platform::logging::getLogger()) {}

FileStorageManagerWindowController::FileStorageManagerWindowController(platform::logging::Logger logger)
    : logger_(std::move(logger)) {}

FileStorageManagerWindowController::~FileStorageManagerWindowController() = default;

void FileStorageManagerWindowController::configure(
    const std::shared_ptr<IViewerManager> &viewerManager,
    const std::shared_ptr<IFileStorageManagerViewController> &fileStorageManagerViewController) {
    viewerManager_ = viewerManager;
    fileStorageManagerViewController_ = fileStorageManagerViewController;
    if (fileStorageManagerViewController_) {
        fileStorageManagerViewController_->setWindowDelegate(shared_from_this());
    }
    messageViewController_ = std::make_shared<ui::ViewController>();
}

std::string FileStorageManagerWindowController::translateLabel(const std::string &key) const {
    auto viewer = manager();
    auto delegate = viewer ? viewer->tarnikViewerDelegate() : nullptr;
    return delegate ? delegate->onTranslationRequest(ViewerTranslateType::label, key, key) : key;
}

// -- window and toolbar --------------------------------------------------------------------------------------------

std::shared_ptr<ui::Window> FileStorageManagerWindowController::loadWindow() {
    auto window = std::make_shared<ui::Window>(
        ui::Rect{{0, 0}, {800, 600}},
        ui::windowStyleTitled | ui::windowStyleClosable | ui::windowStyleMiniaturizable | ui::windowStyleResizable);
    window->setIdentifier(windowNibName);
    window->setTitle("File Manager");
    window->setToolbar(std::make_shared<FileStorageManagerToolbar>(weak_from_this()));
    return window;
}

void FileStorageManagerWindowController::windowDidLoad() {
    auto window = this->window();
    if (!window) {
        return;
    }
    window->setDelegate(weak_from_this());
    if (window->toolbar()) {
        setupToolbar(*window->toolbar());
    }
}

void FileStorageManagerWindowController::setupToolbar(ui::Toolbar &toolbar) {
    auto viewer = manager();
    std::string actionsTitle = "Actions";
    if (viewer && viewer->tarnikViewerDelegate()) {
        if (auto window = toolbar.window()) {
            window->setTitle(viewer->tarnikViewerDelegate()->onTranslationRequest(
                ViewerTranslateType::label, "FileManager", "File Manager"));
        }
        const std::pair<ToolbarItemTag, const char *> labels[] = {
            {ToolbarItemTag::search, "Search"},
            {ToolbarItemTag::back, "Back"},
            {ToolbarItemTag::forward, "Forward"},
            {ToolbarItemTag::actions, "Actions"},
            {ToolbarItemTag::deleteItem, "Delete"},
        };
        for (const auto &[tag, key] : labels) {
            if (auto found = toolbar.itemWithTag(rawValue(tag))) {
                found->setLabel(translateLabel(key));
                found->setToolTip(translateLabel(key));
            }
        }
        if (auto menu = actionsMenu()) {
            const std::pair<ToolbarItemTag, const char *> titles[] = {
                {ToolbarItemTag::rename, "Rename"},
                {ToolbarItemTag::upload, "Upload"},
                {ToolbarItemTag::download, "Download"},
                {ToolbarItemTag::createFolder, "CreateFolder"},
                {ToolbarItemTag::open, "Open"},
            };
            for (const auto &[tag, key] : titles) {
                if (auto found = menu->itemWithTag(rawValue(tag))) {
                    found->title = translateLabel(key);
                }
            }
        }
        actionsTitle = translateLabel("Actions");
        if (auto field = searchField()) {
            field->setPlaceholder(translateLabel("Search"));
        }
    }
    if (auto back = goBackToolbarItem()) {
        back->setEnabled(false);
    }
    if (auto forward = goForwardToolbarItem()) {
        forward->setEnabled(false);
    }
    if (auto actions = actionsToolbarItem()) {
        // The pull-down shows the actions image; where the toolbar shows text, an entry holding its menu.
        setResourceImage(*actions, "FileActions");
        auto form = std::make_shared<ui::MenuItem>(actionsTitle);
        form->submenu = actions->menu();
        actions->setMenuFormRepresentation(form);
        actions->setEnabled(false);
    }
    if (auto remove = deleteToolbarItem()) {
        remove->setEnabled(false);
        setResourceImage(*remove, "FileDelete");
    }
    if (auto reload = reloadToolbarItem()) {
        reload->setEnabled(true);
        setResourceImage(*reload, "FileReload");
    }
}

std::shared_ptr<ui::ToolbarItem> FileStorageManagerWindowController::item(int tag) const {
    auto window = isWindowLoaded() ? const_cast<Self *>(this)->window() : nullptr;
    return window && window->toolbar() ? window->toolbar()->itemWithTag(tag) : nullptr;
}

std::shared_ptr<ui::ToolbarItem> FileStorageManagerWindowController::reloadToolbarItem() const {
    auto window = isWindowLoaded() ? const_cast<Self *>(this)->window() : nullptr;
    return window && window->toolbar() ? window->toolbar()->itemWithIdentifier("Reload") : nullptr;
}

std::shared_ptr<ui::ToolbarItem> FileStorageManagerWindowController::deleteToolbarItem() const {
    return item(rawValue(ToolbarItemTag::deleteItem));
}

std::shared_ptr<ui::ToolbarItem> FileStorageManagerWindowController::actionsToolbarItem() const {
    return item(rawValue(ToolbarItemTag::actions));
}

std::shared_ptr<ui::ToolbarItem> FileStorageManagerWindowController::goBackToolbarItem() const {
    return item(rawValue(ToolbarItemTag::back));
}

std::shared_ptr<ui::ToolbarItem> FileStorageManagerWindowController::goForwardToolbarItem() const {
    return item(rawValue(ToolbarItemTag::forward));
}

std::shared_ptr<ui::ToolbarItem> FileStorageManagerWindowController::searchToolbarItem() const {
    return item(rawValue(ToolbarItemTag::search));
}

std::shared_ptr<ui::SearchField> FileStorageManagerWindowController::searchField() const {
    auto search = searchToolbarItem();
    return search ? std::dynamic_pointer_cast<ui::SearchField>(search->view()) : nullptr;
}

std::shared_ptr<ui::Menu> FileStorageManagerWindowController::actionsMenu() const {
    auto actions = actionsToolbarItem();
    return actions ? actions->menu() : nullptr;
}

// -- showing and closing -------------------------------------------------------------------------------------------

bool FileStorageManagerWindowController::showWindow(platform::core::Size size) {
    auto window = this->window();
    auto viewer = manager();
    if (!window || !viewer) {
        return false;
    }
    window->setContentViewController(std::dynamic_pointer_cast<ui::ViewController>(fileStorageManagerViewController_));
    if (!isUploadAllowed_ && !isDownloadAllowed_) {
        logger_.info(transfersDisabledMessage);
        updateMessageViewController(transfersDisabledMessage);
        window->setContentViewController(messageViewController_);
    }
    window->setContentSize({size.width, size.height});
    if (auto parent = viewer->getStreamingWindow()) {
        window->setParentWindow(parent);
        window->setLevel(parent->level() + 1);
    }
    if (fileStorageManagerViewController_) {
        fileStorageManagerViewController_->showRootFolder();
    }
    viewer->centerWindowOnStreamingWindow(window, false);
    // Without a streaming window to centre over, the window is still brought to the front.
    if (!window->isVisible()) {
        window->makeKeyAndOrderFront();
    }
    return true;
}

void FileStorageManagerWindowController::updateMessageViewController(const std::string &message) {
    auto window = isWindowLoaded() ? this->window() : nullptr;
    auto content = window ? window->contentView() : nullptr;
    if (!messageViewController_ || !content) {
        logger_.error("Cannot update file storage message");
        return;
    }
    const ui::Rect bounds = content->bounds();
    auto box = std::make_shared<ui::Box>(bounds);
    box->setBorderWidth(0);
    box->setAutoresizingMask(ui::autoresizeWidth | ui::autoresizeHeight);
    box->setBackgroundColor(ui::Color::white());
    auto label = ui::TextField::label(
        message, {{bounds.origin.x + 20, bounds.origin.y + 20}, {bounds.size.width - 40, bounds.size.height - 40}});
    label->setIdentifier("message");
    label->setAlignment(ui::TextAlignment::center);
    label->setAutoresizingMask(ui::autoresizeWidth | ui::autoresizeHeight);
    label->setTextColor(ui::Color::labelColor());
    box->addSubview(label);
    messageViewController_->setView(box);
}

void FileStorageManagerWindowController::closeWindow() {
    if (!isWindowLoaded()) {
        return;
    }
    auto window = this->window();
    if (window->attachedSheet()) {
        window->endSheet(ui::Window::stopResponse);
    }
    window->close();
}

void FileStorageManagerWindowController::windowWillClose(ui::Window &window) {
    if (window.attachedSheet()) {
        window.endSheet(ui::Window::stopResponse);
    }
}

void FileStorageManagerWindowController::onStart(bool) {
    auto viewer = manager();
    if (!viewer) {
        logger_.error("onStart did not apply since viewerManager is nil");
        return;
    }
    const auto [upload, download] = viewer->getFilePermissions();
    isUploadAllowed_ = upload;
    isDownloadAllowed_ = download;
}

// -- the table's side ----------------------------------------------------------------------------------------------

void FileStorageManagerWindowController::folderDidChange(IFileStorageManagerViewController &) {
    updateNavigationButtons();
    if (auto menu = actionsMenu()) {
        menuNeedsUpdate(*menu);
    }
    clearSearchField();
}

bool FileStorageManagerWindowController::isDownloadAllowed(IFileStorageManagerViewController &) {
    return isDownloadAllowed_;
}

void FileStorageManagerWindowController::setDeleteEnabled(bool enabled) {
    if (auto remove = deleteToolbarItem()) {
        remove->setEnabled(enabled);
    }
}

void FileStorageManagerWindowController::setActionsEnabled(bool enabled) {
    if (auto actions = actionsToolbarItem()) {
        actions->setEnabled(enabled);
    }
}

void FileStorageManagerWindowController::showAlert(const std::string &title, const std::string &msg) {
    auto window = isWindowLoaded() ? this->window() : nullptr;
    if (!window) {
        logger_.error("FileManager Window is nil");
        return;
    }
    auto alert = std::make_shared<ui::Alert>();
    alert->messageText = title;
    alert->informativeText = msg;
    alert->alertStyle = ui::Alert::Style::critical;
    alert->addButton(translateLabel(okLabel));
    // The desktop keeps the sheet over its window as the window moves or comes to the front.
    window->beginSheet(alert, [](int) {});
}

void FileStorageManagerWindowController::menuNeedsUpdate(ui::Menu &menu) {
    auto table = fileStorageManagerViewController_;
    if (!table) {
        logger_.error("FileStorage window has no File View set");
        return;
    }
    const bool readOnly = table->isReadOnlyPath(table->currentFolder());
    const ViewSelectionState state = table->getSelectionState();
    if (readOnly) {
        for (const auto &entry : menu.items) {
            entry->hidden = true;
        }
        setHidden(menu, ToolbarItemTag::open, !state.hasSingleDirectory);
        setHidden(menu, ToolbarItemTag::separator, !state.hasSingleDirectory);
        return;
    }
    auto field = searchField();
    setHidden(menu, ToolbarItemTag::download, !(isDownloadAllowed_ && state.hasOnlyFiles));
    setHidden(menu, ToolbarItemTag::open, !state.hasSingleDirectory);
    setHidden(menu, ToolbarItemTag::rename, !state.singleSelection);
    setHidden(menu, ToolbarItemTag::separator, state.noSelection);
    setHidden(menu, ToolbarItemTag::upload, !isUploadAllowed_);
    setHidden(menu, ToolbarItemTag::createFolder, field && !field->stringValue().empty());
}

void FileStorageManagerWindowController::updateNavigationButtons() {
    auto table = fileStorageManagerViewController_;
    if (auto back = goBackToolbarItem()) {
        back->setEnabled(!table || !table->currentFolder().empty());
    }
    if (auto forward = goForwardToolbarItem()) {
        forward->setEnabled(!table || !table->forwardStack().empty());
    }
}

void FileStorageManagerWindowController::clearSearchField() {
    if (auto field = searchField()) {
        field->setStringValue("");
        field->sendAction();
    }
}

// -- actions -------------------------------------------------------------------------------------------------------

void FileStorageManagerWindowController::reloadAction() {
    if (fileStorageManagerViewController_) {
        fileStorageManagerViewController_->reloadCurrentFolder();
    }
}

void FileStorageManagerWindowController::deleteFileAction() {
    if (fileStorageManagerViewController_) {
        fileStorageManagerViewController_->deleteFileAction(nullptr);
    }
}

void FileStorageManagerWindowController::goBackAction() {
    if (fileStorageManagerViewController_) {
        fileStorageManagerViewController_->goBack();
        setDeleteEnabled(false);
    }
}

void FileStorageManagerWindowController::goForwardAction() {
    if (fileStorageManagerViewController_) {
        fileStorageManagerViewController_->goForward();
        setDeleteEnabled(false);
    }
}

void FileStorageManagerWindowController::searchFieldChanged() {
    auto field = searchField();
    if (fileStorageManagerViewController_) {
        fileStorageManagerViewController_->filterItems(field ? field->stringValue() : std::string());
    }
}

void FileStorageManagerWindowController::uploadFileAction() {
    if (fileStorageManagerViewController_) {
        fileStorageManagerViewController_->uploadFiles();
    }
}

void FileStorageManagerWindowController::downloadFileAction() {
    if (fileStorageManagerViewController_) {
        fileStorageManagerViewController_->downloadFileAction(nullptr);
    }
}

void FileStorageManagerWindowController::openFolderAction() {
    if (fileStorageManagerViewController_) {
        fileStorageManagerViewController_->openFolderAction(nullptr);
    }
}

void FileStorageManagerWindowController::renameAction() {
    if (fileStorageManagerViewController_) {
        fileStorageManagerViewController_->renameAction(nullptr);
    }
}

void FileStorageManagerWindowController::createFolderAction() {
    if (fileStorageManagerViewController_) {
        fileStorageManagerViewController_->createFolderAction(nullptr);
    }
}

} // namespace viewer
