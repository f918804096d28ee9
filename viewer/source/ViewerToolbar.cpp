#include "viewer/ViewerToolbar.h"

namespace viewer {

namespace {

// The English label of each item, asked of the application by the key "Toolbar_<identifier>".
constexpr std::array<std::string_view, 18> defaultLabels = {
    "Apps",
    "Switch Windows",
    "Home Folders",
    "Clipboard",
    "Microphone",
    "Webcam",
    "Preferences",
    "Full Screen",
    "Selected Monitors",
    "All Monitors",
    "Notifications",
    "Profile",
    "Disconnect",
    "End Session",
    "Log Out",
    "Switch User",
    "Learn More",
    "Relative Mouse",
};

} // namespace

ViewerToolbar::ViewerToolbar(std::string identifier) : Toolbar(std::move(identifier)) {
    setAction([this](const std::string &identifier) {
        auto action = viewerToolbarActionFromRawValue(identifier);
        if (auto delegate = delegate_.lock(); delegate && action) {
            delegate->handleToolbarAction(*action);
        }
    });
}

void ViewerToolbar::configure(
    std::weak_ptr<IViewerToolbarController> controller, std::weak_ptr<IViewerToolbarDelegate> delegate) {
    controller_ = std::move(controller);
    delegate_ = std::move(delegate);
    refresh();
}

void ViewerToolbar::refresh() {
    ++refreshes_;
    auto controller = controller_.lock();
    std::vector<Item> items;
    for (std::size_t i = 0; i < viewerToolbarActionNames.size(); ++i) {
        const std::string identifier(viewerToolbarActionNames[i]);
        std::string label(defaultLabels[i]);
        const auto action = static_cast<ViewerToolbarAction>(i);
        if (action == ViewerToolbarAction::userProfile && userProfileText_) {
            label = *userProfileText_;
        } else if (action == ViewerToolbarAction::relativeMouseMode && relativeMouseMode_) {
            label = exitRelativeModeText_;
        } else if (controller) {
            label = controller->translateLabel("Toolbar_" + identifier, label);
        }
        items.push_back({identifier, label, isEnabled_});
    }
    setItems(std::move(items));
}

void ViewerToolbar::setAllItemsEnabled(bool enabled) {
    if (enabled == isEnabled_) {
        return;
    }
    isEnabled_ = enabled;
    refresh();
}

void ViewerToolbar::setUserProfileText(const std::string &text) {
    if (!userProfileText_) {
        userProfileText_ = text;
        refresh();
    }
}

void ViewerToolbar::setRelativeMouseMode(bool to, const std::string &exitRelativeModeText) {
    relativeMouseMode_ = to;
    exitRelativeModeText_ = exitRelativeModeText;
    refresh();
}

} // namespace viewer
