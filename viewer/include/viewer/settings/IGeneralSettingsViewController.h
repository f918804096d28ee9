#pragma once

#include "viewer/IConfigurableViewerController.h"

namespace viewer {

// The general pane (it has nothing to refresh). Main thread.
class IGeneralSettingsViewController : public IConfigurableViewerController {
public:
    virtual void refreshIfVisible() = 0;
};

} // namespace viewer
