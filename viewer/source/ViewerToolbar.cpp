/*
 * Builds the viewer's toolbar from the configured features and routes clicks to a delegate. The
 * feature flags decide which identifiers are listed; each identifier is later turned into a
 * button, a pull-down or a text item, and a click turns the identifier back into an action. The
 * controller supplies state and translations, while the delegate carries out the actions; both are
 * held weakly and locked on each use. State changes are shown by replacing items, except for image
 * updates, which alter an item in place. Relative mouse mode swaps the whole content for a single
 * text item.
 */
#include "viewer/ViewerToolbar.h"

#include "viewer/ScreenList.h"
#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerResources.h"
#include "viewer/ViewerTextHelpers.h"

#include "platform/logging/LogManager.h"

#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"

#include <algorithm>
#include <cctype>

namespace viewer {

namespace {

namespace ui = platform::ui;

// The tool-tip texts of the actions; notifications and the relative-mouse text have none.
const std::map<ViewerToolbarAction, std::string> &translationKeysLookup() {
    static const std::map<ViewerToolbarAction, std::string> lookup = {
        {ViewerToolbarAction::apps, "Applications"},
        {ViewerToolbarAction::switchWindows, "Switch Windows"},
        {ViewerToolbarAction::homeFolders, "Files"},
        {ViewerToolbarAction::clipboard, "Clipboard"},
        {ViewerToolbarAction::microphone, "Microphone"},
        {ViewerToolbarAction::webcam, "Camera"},
        {ViewerToolbarAction::preferences, "Preferences"},
        {ViewerToolbarAction::toggleFullscreen, "EnterFullScreen"},
        {ViewerToolbarAction::toggleFullscreenSelectedMonitors, "EnterFullScreenSelectedMonitors"},
        {ViewerToolbarAction::toggleFullscreenAllMonitors, "EnterFullScreenAllMonitors"},
        {ViewerToolbarAction::userProfile, "Profiles"},
        {ViewerToolbarAction::disconnect, "Disconnect"},
        {ViewerToolbarAction::endSession, "End Session"},
        {ViewerToolbarAction::logOut, "Log Out"},
        {ViewerToolbarAction::switchUser, "Switch User"},
        {ViewerToolbarAction::learnMore, "Learn More"},
    };
    return lookup;
}

std::string withoutWhitespace(std::string text) {
    // The lambda takes unsigned char because std::isspace is undefined for negative values other
    // than EOF, which bytes above 127 would be where char is signed.
    std::erase_if(text, [](unsigned char c) { return std::isspace(c) != 0; });
    return text;
}

// The image of the viewer's resources by name, with its file when there is one.
void setImage(ui::ToolbarItem &item, const std::string &name) {
    std::string path;
    // An empty name, as toolbarItemImage returns for actions without an image, skips the resource
    // lookup and leaves the path empty.
    if (!name.empty()) {
        if (auto found = viewerResources()->pathForResource(name, "svg")) {
            path = found->string();
        }
    }
    item.setImage(name, path);
}

const std::string flexibleSpace(ui::toolbarFlexibleSpaceItemIdentifier);
const std::string fixedSpace(ui::toolbarSpaceItemIdentifier);

} // namespace

// No controller is set yet, so this first item list comes from the default configuration.
ViewerToolbar::ViewerToolbar(std::string identifier) : Toolbar(std::move(identifier)) {
    setupToolbarItems();
}

// Only stores the two references. The item list is not rebuilt here, and existing items are not
// replaced.
void ViewerToolbar::configure(
    std::weak_ptr<IViewerToolbarController> controller, std::weak_ptr<IViewerToolbarDelegate> delegate) {
    toolbarController_ = std::move(controller);
    toolbarDelegate_ = std::move(delegate);
}

// Falls back to a default configuration when the controller is gone or returns none, so callers
// can dereference the result without a check.
std::shared_ptr<ViewerConfiguration> ViewerToolbar::configuration() {
    auto controller = toolbarController_.lock();
    auto config = controller ? controller->getViewerConfiguration() : nullptr;
    return config ? config : ViewerConfiguration::createDefault();
}

// Adds two fixed spaces, the gap that follows each button in the normal layout.
void ViewerToolbar::addSpaceItems() {
    toolbarAllowedItemsList_.push_back(fixedSpace);
    toolbarAllowedItemsList_.push_back(fixedSpace);
}

// Rebuilds the identifier list from the feature flags and the current mouse mode. It changes only
// the lists, not the items on display; setRelativeMouseMode shows how to apply a new list.
void ViewerToolbar::setupToolbarItems() {
    toolbarAllowedItemsList_.clear();
    // Copies the flags, because the shared pointer returned by configuration() is a temporary that
    // may be the last owner.
    const auto features = configuration()->viewerFeatureConfiguration;
    if (!relativeMouseModeEnabled_) {
        toolbarAllowedItemsList_.push_back(flexibleSpace);
        const std::pair<ViewerToolbarAction, bool> buttons[] = {
            {ViewerToolbarAction::apps, features.appsFeature},
            {ViewerToolbarAction::switchWindows, features.switchWindowsFeature},
            {ViewerToolbarAction::homeFolders, features.homeFoldersFeature},
            {ViewerToolbarAction::clipboard, features.clipboardWindowFeature},
            {ViewerToolbarAction::microphone, features.microphoneFeature},
            {ViewerToolbarAction::webcam, features.webcamFeature},
            {ViewerToolbarAction::preferences, features.preferencesFeature},
            {ViewerToolbarAction::toggleFullscreen, features.toggleFullscreenFeature},
            {ViewerToolbarAction::notifications, true},
        };
        // Array order is display order. If only apps is enabled, the list is: flexible space,
        // apps, two fixed spaces, notifications, two fixed spaces, flexible space, eight entries
        // in total.
        for (const auto &[action, shown] : buttons) {
            if (shown) {
                toolbarAllowedItemsList_.push_back(getItemIdentifier(action));
                addSpaceItems();
            }
        }
        // The profile item comes last and gets no fixed spaces; the closing flexible space follows
        // it directly.
        if (features.userProfileFeature) {
            toolbarAllowedItemsList_.push_back(getItemIdentifier(ViewerToolbarAction::userProfile));
        }
        toolbarAllowedItemsList_.push_back(flexibleSpace);
    } else {
        // Flexible spaces on both sides centre the single text item.
        toolbarAllowedItemsList_ = {
            flexibleSpace, getItemIdentifier(ViewerToolbarAction::relativeMouseMode), flexibleSpace};
    }
    toolbarDefaultItemsList_ = toolbarAllowedItemsList_;
}

// Builds the text used for tool tips and menu entries. Without a controller the untranslated key
// is returned, so a label can be made before configure is called.
std::string ViewerToolbar::getToolbarItemLabel(ViewerToolbarAction action, bool isActive) {
    const auto &lookup = translationKeysLookup();
    auto found = lookup.find(action);
    // Translation keys contain no whitespace: "End Session" is looked up as "EndSession". Actions
    // outside the table use their raw value as the key.
    const std::string key = found != lookup.end() ? withoutWhitespace(found->second) : std::string(rawValue(action));
    if (auto controller = toolbarController_.lock()) {
        auto text = controller->translateLabel(key, key);
        if (isActive) {
            // The active word is translated separately and appended after a space, so the word
            // order is the same in each language.
            text += " " + controller->translateLabel(activeLabel_, activeLabel_);
        }
        return text;
    }
    return isActive ? key + " " + activeLabel_ : key;
}

// Gives the resource name for an action. Only the microphone, webcam, full-screen and notification
// images depend on isActive; actions without an image give an empty name.
std::string ViewerToolbar::toolbarItemImage(ViewerToolbarAction action, bool isActive) {
    switch (action) {
        case ViewerToolbarAction::apps:
            return "Apps";
        case ViewerToolbarAction::switchWindows:
            return "SwitchWindows";
        case ViewerToolbarAction::homeFolders:
            return "FileBrowser";
        case ViewerToolbarAction::clipboard:
            return "Clipboard";
        case ViewerToolbarAction::microphone:
            return isActive ? "MicOn" : "MicOff";
        case ViewerToolbarAction::webcam:
            return isActive ? "WebcamOn" : "WebcamOff";
        case ViewerToolbarAction::preferences:
            return "Settings";
        case ViewerToolbarAction::toggleFullscreen:
            return isActive ? "FullscreenExit" : "Fullscreen";
        case ViewerToolbarAction::toggleFullscreenSelectedMonitors:
        case ViewerToolbarAction::toggleFullscreenAllMonitors:
            return "MultiMonitor";
        case ViewerToolbarAction::notifications:
            return isActive ? "NotificationsActive" : "Notifications";
        case ViewerToolbarAction::userProfile:
            return "Profile";
        default:
            return {};
    }
}

std::shared_ptr<ui::ToolbarItem>
ViewerToolbar::createToolbarItem(ViewerToolbarAction action, const std::string &toolTip, const std::string &image) {
    auto item = std::make_shared<ui::ToolbarItem>(getItemIdentifier(action), ui::ToolbarItem::Kind::button);
    item->setToolTip(toolTip);
    setImage(*item, image);
    item->setBordered(true);
    // The handler captures this, so the toolbar must outlive an item that can still be clicked.
    // One handler serves the buttons, as the action is recovered from the sender's identifier.
    item->setAction([this](ui::ToolbarItem &sender) { handleToolbarItem(sender); });
    return item;
}

// Unlike createToolbarItem, this sets no action: a pull-down works through its menu, which the
// caller must attach.
std::shared_ptr<ui::ToolbarItem>
ViewerToolbar::createMenuToolbarItem(ViewerToolbarAction action, const std::string &toolTip, const std::string &image) {
    auto item = std::make_shared<ui::ToolbarItem>(getItemIdentifier(action), ui::ToolbarItem::Kind::pullDown);
    item->setToolTip(toolTip);
    setImage(*item, image);
    item->setBordered(true);
    return item;
}

std::shared_ptr<ui::MenuItem> ViewerToolbar::createMenuEntry(ViewerToolbarAction action) {
    auto entry = std::make_shared<ui::MenuItem>(
        getToolbarItemLabel(action, false), [this](ui::MenuItem &sender) { handleToolbarMenuItem(sender); }, "");
    // handleToolbarMenuItem reads this identifier to find the action; without it a click on the
    // entry would be dropped.
    entry->identifier = getItemIdentifier(action);
    return entry;
}

// Creates a new item with the state of this moment, so an item has to be created again to show
// later changes. Returns null for an identifier that names no action, for a disabled apps or
// switch-windows feature, and for items that need a controller when there is none.
std::shared_ptr<ui::ToolbarItem> ViewerToolbar::itemForItemIdentifier(const std::string &identifier, bool) {
    // This shared pointer must stay in scope, as the features reference below points into the
    // configuration it owns.
    const auto config = configuration();
    const auto &features = config->viewerFeatureConfiguration;
    const auto action = viewerToolbarActionFromRawValue(identifier);
    if (!action) {
        return nullptr;
    }
    const auto button = [&](ViewerToolbarAction a) {
        return createToolbarItem(a, getToolbarItemLabel(a, false), toolbarItemImage(a, false));
    };
    switch (*action) {
        case ViewerToolbarAction::apps:
            return features.appsFeature ? button(*action) : nullptr;
        case ViewerToolbarAction::switchWindows:
            return features.switchWindowsFeature ? button(*action) : nullptr;
        case ViewerToolbarAction::homeFolders:
        case ViewerToolbarAction::clipboard:
        case ViewerToolbarAction::preferences:
            // There is no feature check here: setupToolbarItems lists these three only when their
            // feature is on, and validateItem tests the flags again.
            return button(*action);
        case ViewerToolbarAction::microphone:
            return createMicrophoneItem();
        case ViewerToolbarAction::webcam:
            return createWebcamItem();
        case ViewerToolbarAction::toggleFullscreen:
            return createFullScreenItem();
        case ViewerToolbarAction::notifications: {
            auto controller = toolbarController_.lock();
            if (!controller) {
                return nullptr;
            }
            // The active state selects both the label suffix and the image, so the two agree.
            const bool active = controller->hasNotifications();
            return createToolbarItem(*action, getToolbarItemLabel(*action, active), toolbarItemImage(*action, active));
        }
        case ViewerToolbarAction::userProfile:
            return createUserProfileItem(*config);
        case ViewerToolbarAction::relativeMouseMode:
            return createRelativeMouseModeItem();
        default:
            return nullptr;
    }
}

std::shared_ptr<ui::ToolbarItem> ViewerToolbar::createMicrophoneItem() {
    auto controller = toolbarController_.lock();
    if (!controller) {
        return nullptr;
    }
    const bool available = controller->isAudioInSupported();
    // An unsupported microphone is never asked whether it is enabled and counts as inactive.
    const bool active = available && controller->isAudioInEnabled();
    auto item = createToolbarItem(
        ViewerToolbarAction::microphone,
        getToolbarItemLabel(ViewerToolbarAction::microphone, active),
        toolbarItemImage(ViewerToolbarAction::microphone, active));
    if (!available) {
        // An empty action replaces the click handler, so the item stays visible with its "off"
        // image but a click does not reach the delegate.
        item->setAction({});
    }
    return item;
}

std::shared_ptr<ui::ToolbarItem> ViewerToolbar::createWebcamItem() {
    auto controller = toolbarController_.lock();
    if (!controller) {
        return nullptr;
    }
    const bool available = controller->isWebcamAvailable();
    // The first member of the pair tells whether a webcam is active; it is read only if one is
    // available.
    const bool active = available && controller->getActiveWebcam().first;
    auto item = createToolbarItem(
        ViewerToolbarAction::webcam,
        getToolbarItemLabel(ViewerToolbarAction::webcam, active),
        toolbarItemImage(ViewerToolbarAction::webcam, active));
    if (!available) {
        // As with the microphone, the item remains in place but loses its click handler.
        item->setAction({});
    }
    return item;
}

// Chooses between a plain button and a pull-down. On two screens, a windowed viewer gets the menu,
// while a full-screen one gets a button with the exit image. On one screen it is a button either
// way.
std::shared_ptr<ui::ToolbarItem> ViewerToolbar::createFullScreenItem() {
    auto controller = toolbarController_.lock();
    if (!controller) {
        return nullptr;
    }
    const auto state = controller->getMainWindowState();
    // A window that is marked full screen but not visible is treated as windowed.
    const bool fullScreen = state.visible && state.fullscreen;
    // In full screen the button leaves it, and says so.
    const auto toolTip = fullScreen ? controller->translateLabel("ExitFullScreen", "ExitFullScreen")
                                    : getToolbarItemLabel(ViewerToolbarAction::toggleFullscreen, false);
    if (getScreenCount() < 2 || fullScreen) {
        return createToolbarItem(
            ViewerToolbarAction::toggleFullscreen,
            toolTip,
            toolbarItemImage(ViewerToolbarAction::toggleFullscreen, fullScreen));
    }
    auto item = createMenuToolbarItem(ViewerToolbarAction::toggleFullscreen, toolTip, "Fullscreen");
    auto menu = std::make_shared<ui::Menu>("");
    const auto features = configuration()->viewerFeatureConfiguration;
    const std::pair<ViewerToolbarAction, bool> entries[] = {
        {ViewerToolbarAction::toggleFullscreen, features.toggleFullscreenFeature},
        {ViewerToolbarAction::toggleFullscreenSelectedMonitors, features.toggleFullscreenSelectedMonitorsFeature},
        {ViewerToolbarAction::toggleFullscreenAllMonitors, features.toggleFullscreenAllMonitorsFeature},
    };
    // Each entry depends on its own feature flag, so the menu holds between zero and three
    // entries.
    for (const auto &[action, shown] : entries) {
        if (shown) {
            menu->addItem(createMenuEntry(action));
        }
    }
    item->setMenu(menu);
    return item;
}

// Builds the session menu from the enabled features. The configuration is passed in by the caller,
// so the item and its menu use the same flags.
std::shared_ptr<ui::ToolbarItem> ViewerToolbar::createUserProfileItem(const ViewerConfiguration &config) {
    const auto &features = config.viewerFeatureConfiguration;
    auto menu = std::make_shared<ui::Menu>("");
    if (features.learnMoreFeature) {
        menu->addItem(createMenuEntry(ViewerToolbarAction::learnMore));
        // The separator is added together with the entry above it, so a menu without "learn more"
        // does not start with a line.
        menu->addItem(ui::MenuItem::separator());
    }
    const std::pair<ViewerToolbarAction, bool> entries[] = {
        {ViewerToolbarAction::disconnect, features.disconnectFeature},
        {ViewerToolbarAction::endSession, features.endSessionFeature},
        {ViewerToolbarAction::switchUser, features.switchUserFeature},
        {ViewerToolbarAction::logOut, features.logOutFeature},
    };
    for (const auto &[action, shown] : entries) {
        if (shown) {
            menu->addItem(createMenuEntry(action));
        }
    }
    auto item = createMenuToolbarItem(
        ViewerToolbarAction::userProfile, getToolbarItemLabel(ViewerToolbarAction::userProfile, false), "Profile");
    item->setMenu(menu);
    if (userProfileText_) {
        // The title is kept short while the tool tip carries the full text. The 25 letters from a
        // to y become "abcdefghi…qrstuvwxy", 19 characters. Without a stored text, the translated
        // profile label stays as the tool tip and no title is set.
        item->setTitle(truncatingMiddle(*userProfileText_, 20));
        item->setToolTip(*userProfileText_);
    }
    return item;
}

std::shared_ptr<ui::ToolbarItem> ViewerToolbar::createRelativeMouseModeItem() {
    auto item = std::make_shared<ui::ToolbarItem>(
        getItemIdentifier(ViewerToolbarAction::relativeMouseMode), ui::ToolbarItem::Kind::text);
    // The text is read when the item is created, so setRelativeMouseMode has to store it before
    // inserting the item.
    item->setTitle(relativeMouseModeLabelText_);
    item->setBordered(false);
    item->setAction([this](ui::ToolbarItem &sender) { handleToolbarItem(sender); });
    return item;
}

// Decides whether an item may be used. The global switch comes first and overrides the feature
// flags; after it, an identifier that names no action is refused.
bool ViewerToolbar::validateItem(ui::ToolbarItem &item) {
    if (!isEnabled_) {
        return false;
    }
    const auto action = viewerToolbarActionFromRawValue(item.identifier());
    if (!action) {
        return false;
    }
    const auto f = configuration()->viewerFeatureConfiguration;
    switch (*action) {
        case ViewerToolbarAction::apps:
            return f.appsFeature;
        case ViewerToolbarAction::switchWindows:
            return f.switchWindowsFeature;
        case ViewerToolbarAction::homeFolders:
            return f.homeFoldersFeature;
        case ViewerToolbarAction::clipboard:
            return f.clipboardWindowFeature;
        case ViewerToolbarAction::microphone:
            return f.microphoneFeature;
        case ViewerToolbarAction::webcam:
            return f.webcamFeature;
        case ViewerToolbarAction::preferences:
            return f.preferencesFeature;
        case ViewerToolbarAction::toggleFullscreen:
        case ViewerToolbarAction::toggleFullscreenSelectedMonitors:
        case ViewerToolbarAction::toggleFullscreenAllMonitors:
            return f.toggleFullscreenFeature;
        case ViewerToolbarAction::userProfile:
            return f.userProfileFeature;
        case ViewerToolbarAction::disconnect:
            return f.disconnectFeature;
        case ViewerToolbarAction::endSession:
            return f.endSessionFeature;
        case ViewerToolbarAction::logOut:
            return f.logOutFeature;
        case ViewerToolbarAction::switchUser:
            return f.switchUserFeature;
        case ViewerToolbarAction::learnMore:
            return f.learnMoreFeature;
        case ViewerToolbarAction::notifications:
        case ViewerToolbarAction::relativeMouseMode:
            return true;
    }
    // Reached only by a value that no case names.
    return false;
}

void ViewerToolbar::setAllToolBarItemsEnabled(bool to) {
    // An unchanged value returns early and avoids replacing the items for nothing.
    if (to == isEnabled_) {
        return;
    }
    // Set before refresh, so a validation that runs while items are being replaced already sees
    // the new value.
    isEnabled_ = to;
    refresh();
    // Has to follow refresh, which replaces items: a state set earlier would be lost with the old
    // ones. The profile pull-down is left out and is not switched here.
    for (const auto &item : items()) {
        if (item->kind() == ui::ToolbarItem::Kind::pullDown &&
            item->identifier() != getItemIdentifier(ViewerToolbarAction::userProfile)) {
            item->setEnabled(to);
        }
    }
}

// Only the first call stores a text, and an empty string counts as stored. The text appears when
// the profile item is next created; this method does not refresh it.
void ViewerToolbar::updateUsername(const std::string &to) {
    if (!userProfileText_) {
        userProfileText_ = to;
    }
}

// Replaces the listed items so that they pick up the current state. Items missing from the toolbar
// are skipped, so in relative mouse mode, where only the text item is present, nothing changes.
void ViewerToolbar::refresh() {
    // Guards against re-entry: a refresh triggered while items are being replaced is logged and
    // dropped, not queued.
    if (refreshInProgress_) {
        platform::logging::getLogger().info("Toolbar refresh is already in-progress, ignore refresh");
        return;
    }
    refreshInProgress_ = true;
    for (auto action :
         {ViewerToolbarAction::apps,
          ViewerToolbarAction::switchWindows,
          ViewerToolbarAction::homeFolders,
          ViewerToolbarAction::microphone,
          ViewerToolbarAction::webcam,
          ViewerToolbarAction::preferences,
          ViewerToolbarAction::toggleFullscreen,
          ViewerToolbarAction::notifications,
          ViewerToolbarAction::userProfile}) {
        refreshToolbarItem(action);
    }
    refreshInProgress_ = false;
}

void ViewerToolbar::refreshToolbarItem(ViewerToolbarAction action) {
    const auto identifier = getItemIdentifier(action);
    const auto &current = items();
    auto found = std::find_if(
        current.begin(), current.end(), [&](const auto &item) { return item->identifier() == identifier; });
    if (found == current.end()) {
        return;
    }
    // The position is saved as a number because removing the item may invalidate the iterator.
    // Inserting at the same index keeps the order of the toolbar.
    const auto index = static_cast<std::size_t>(found - current.begin());
    removeItem(index);
    insertItem(identifier, index);
}

// Replaces the whole toolbar content, even if the mode stays the same. The text and flag must be
// stored first, since setupToolbarItems reads the flag and createRelativeMouseModeItem reads the
// text.
void ViewerToolbar::setRelativeMouseMode(bool to, const std::string &exitRelativeModeText) {
    platform::logging::getLogger().info(
        std::string("Relative MouseMode changed (enabled: ") + (to ? "true" : "false") + ")");
    relativeMouseModeLabelText_ = exitRelativeModeText;
    relativeMouseModeEnabled_ = to;
    // The item list is fetched again on each pass, because removal shortens it; taking index 0
    // each time needs no index bookkeeping.
    while (!items().empty()) {
        removeItem(0);
    }
    setupToolbarItems();
    // The toolbar is empty at this point, so inserting entry i at position i reproduces the list
    // order.
    for (std::size_t i = 0; i < toolbarAllowedItemsList_.size(); ++i) {
        insertItem(toolbarAllowedItemsList_[i], i);
    }
}

// Changes the image in place, which keeps the item, its tool tip and its action. An action that is
// not on the toolbar has no effect.
void ViewerToolbar::updateToolbarItemImage(ViewerToolbarAction action, bool isActive) {
    const auto identifier = getItemIdentifier(action);
    for (const auto &item : items()) {
        if (item->identifier() == identifier) {
            setImage(*item, toolbarItemImage(action, isActive));
        }
    }
}

void ViewerToolbar::handleToolbarItem(ui::ToolbarItem &sender) {
    // The locked pointers keep the delegate and controller alive while the action runs, even if
    // their owners release them meanwhile.
    auto delegate = toolbarDelegate_.lock();
    auto controller = toolbarController_.lock();
    const auto action = viewerToolbarActionFromRawValue(sender.identifier());
    if (!delegate || !controller || !action) {
        return;
    }
    // The action was copied out before this call, and sender is not used afterwards, so the
    // delegate may cause the clicked item to be replaced.
    delegate->handleToolbarAction(*action);
    if (*action == ViewerToolbarAction::microphone) {
        // Read after the delegate has run, so the image follows the state the controller then
        // reports instead of assuming that the toggle worked.
        updateToolbarItemImage(*action, controller->isAudioInEnabled());
    } else if (*action == ViewerToolbarAction::webcam) {
        updateToolbarItemImage(*action, controller->getActiveWebcam().first);
    }
}

// Needs only the delegate, since no toolbar image is updated after a menu choice.
void ViewerToolbar::handleToolbarMenuItem(ui::MenuItem &sender) {
    auto delegate = toolbarDelegate_.lock();
    const auto action = viewerToolbarActionFromRawValue(sender.identifier);
    if (delegate && action) {
        delegate->handleToolbarAction(*action);
    }
}

} // namespace viewer
