#pragma once

#include "viewer/IConfigurableViewerController.h"
#include "viewer/SidebarButtonTag.h"

#include <memory>
#include <string>

namespace viewer {

// One entry of the settings sidebar: its tag, its translated title, its pane and whether it is hidden.
class SidebarButtonConfiguration {
public:
    SidebarButtonConfiguration(
        SidebarButtonTag tag,
        std::string title,
        std::shared_ptr<IConfigurableViewerController> viewController,
        bool isHidden)
        : tag_(tag), title_(std::move(title)), viewController_(std::move(viewController)), isHidden_(isHidden) {}

    [[nodiscard]] SidebarButtonTag tag() const { return tag_; }
    [[nodiscard]] const std::string &title() const { return title_; }
    [[nodiscard]] const std::shared_ptr<IConfigurableViewerController> &viewController() const {
        return viewController_;
    }
    [[nodiscard]] bool isHidden() const { return isHidden_; }
    void setIsHidden(bool hidden) { isHidden_ = hidden; }

private:
    SidebarButtonTag tag_;
    std::string title_;
    std::shared_ptr<IConfigurableViewerController> viewController_;
    bool isHidden_;
};

} // namespace viewer
