/*
 * Declares how the modal window is filled and closed: with a ready view, or with a page named by
 * its controller type and given parameters.
 */
#pragma once

#include "app/interfaces/NavParam.h"
#include "app/windows/ViewControllerType.h"

#include <memory>

namespace platform::ui {
class View;
}

namespace app {

// The one modal window of the application.
class IModalWindowController {
public:
    virtual ~IModalWindowController() = default;
    virtual void setContentView(std::shared_ptr<platform::ui::View> view) = 0;
    virtual void show(const ViewControllerType &viewControllerType, const NavParams &params) = 0;
    virtual void close() = 0;
};

} // namespace app
