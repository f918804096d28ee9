#pragma once

#include "viewer/IViewerToolbarController.h"

#include "platform/ui/Toolbar.h"

#include <memory>
#include <optional>
#include <string>

namespace viewer {

// The streaming window's toolbar: one item per toolbar action, labelled through its controller, reporting clicks
// to its delegate (both held weakly). Main thread only.
class ViewerToolbar final : public platform::ui::Toolbar {
public:
    explicit ViewerToolbar(std::string identifier);

    void configure(std::weak_ptr<IViewerToolbarController> controller, std::weak_ptr<IViewerToolbarDelegate> delegate);
    // Rebuilds the items from the controller's answers.
    void refresh();
    [[nodiscard]] bool isEnabled() const { return isEnabled_; }
    // A change of the state refreshes and enables or disables every item.
    void setAllItemsEnabled(bool enabled);
    // The first text given wins.
    void setUserProfileText(const std::string &text);
    [[nodiscard]] const std::optional<std::string> &userProfileText() const { return userProfileText_; }
    void setRelativeMouseMode(bool to, const std::string &exitRelativeModeText);
    [[nodiscard]] bool relativeMouseMode() const { return relativeMouseMode_; }
    [[nodiscard]] int refreshes() const { return refreshes_; }

private:
    std::weak_ptr<IViewerToolbarController> controller_;
    std::weak_ptr<IViewerToolbarDelegate> delegate_;
    bool isEnabled_ = true;
    std::optional<std::string> userProfileText_;
    bool relativeMouseMode_ = false;
    std::string exitRelativeModeText_;
    int refreshes_ = 0;
};

} // namespace viewer
