#pragma once

#include "viewer/IViewerToolbarController.h"
#include "viewer/ViewerToolbarAction.h"

#include "platform/ui/Toolbar.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class MenuItem;
}

namespace viewer {

class ViewerConfiguration;

// The streaming window's toolbar: the session's commands as image buttons and two pull-downs (full screen with
// several screens, the user profile), chosen and enabled by the feature configuration; in relative mouse mode only
// a text telling how to leave it. It performs nothing itself: it hands the chosen action to its delegate and reads
// configuration, translations and states from its controller (both held weakly). It starts disabled. Main thread
// only.
class ViewerToolbar final : public platform::ui::Toolbar {
public:
    explicit ViewerToolbar(std::string identifier);

    void configure(std::weak_ptr<IViewerToolbarController> controller, std::weak_ptr<IViewerToolbarDelegate> delegate);
    [[nodiscard]] static std::string getItemIdentifier(ViewerToolbarAction action) {
        return std::string(rawValue(action));
    }
    // Re-creates the stateful items in place.
    void refresh();
    void refreshToolbarItem(ViewerToolbarAction action);
    [[nodiscard]] const std::vector<std::string> &toolbarAllowedItemIdentifiers() const {
        return toolbarAllowedItemsList_;
    }
    [[nodiscard]] const std::vector<std::string> &toolbarDefaultItemIdentifiers() const {
        return toolbarDefaultItemsList_;
    }
    [[nodiscard]] bool isEnabled() const { return isEnabled_; }
    // A change refreshes and switches every pull-down but the profile one.
    void setAllToolBarItemsEnabled(bool to);
    // The first text given stays.
    void updateUsername(const std::string &to);
    [[nodiscard]] const std::optional<std::string> &userProfileText() const { return userProfileText_; }
    // Empties the toolbar and fills it with the layout of the state.
    void setRelativeMouseMode(bool to, const std::string &exitRelativeModeText);
    [[nodiscard]] bool relativeMouseMode() const { return relativeMouseModeEnabled_; }
    [[nodiscard]] std::string getToolbarItemLabel(ViewerToolbarAction action, bool isActive);
    // The image of the action in the state; empty for the actions without one.
    [[nodiscard]] static std::string toolbarItemImage(ViewerToolbarAction action, bool isActive);
    void updateToolbarItemImage(ViewerToolbarAction action, bool isActive);

    // The handlers of the buttons and of the pull-down entries.
    void handleToolbarItem(platform::ui::ToolbarItem &sender);
    void handleToolbarMenuItem(platform::ui::MenuItem &sender);

    [[nodiscard]] std::shared_ptr<platform::ui::ToolbarItem>
    itemForItemIdentifier(const std::string &identifier, bool willBeInserted) override;
    [[nodiscard]] bool validateItem(platform::ui::ToolbarItem &item) override;

protected:
    [[nodiscard]] std::vector<std::string> defaultItemIdentifiers() override { return toolbarDefaultItemsList_; }

private:
    void setupToolbarItems();
    void addSpaceItems();
    [[nodiscard]] std::shared_ptr<ViewerConfiguration> configuration();
    std::shared_ptr<platform::ui::ToolbarItem>
    createToolbarItem(ViewerToolbarAction action, const std::string &toolTip, const std::string &image);
    std::shared_ptr<platform::ui::ToolbarItem>
    createMenuToolbarItem(ViewerToolbarAction action, const std::string &toolTip, const std::string &image);
    std::shared_ptr<platform::ui::MenuItem> createMenuEntry(ViewerToolbarAction action);
    std::shared_ptr<platform::ui::ToolbarItem> createMicrophoneItem();
    std::shared_ptr<platform::ui::ToolbarItem> createWebcamItem();
    std::shared_ptr<platform::ui::ToolbarItem> createFullScreenItem();
    std::shared_ptr<platform::ui::ToolbarItem> createUserProfileItem(const ViewerConfiguration &config);
    std::shared_ptr<platform::ui::ToolbarItem> createRelativeMouseModeItem();

    std::vector<std::string> toolbarAllowedItemsList_;
    std::vector<std::string> toolbarDefaultItemsList_;
    std::weak_ptr<IViewerToolbarController> toolbarController_;
    std::weak_ptr<IViewerToolbarDelegate> toolbarDelegate_;
    bool isEnabled_ = false;
    bool relativeMouseModeEnabled_ = false;
    std::string relativeMouseModeLabelText_;
    std::optional<std::string> userProfileText_;
    std::string activeLabel_ = "Active";
    bool refreshInProgress_ = false;
};

} // namespace viewer
