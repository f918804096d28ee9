#pragma once

#include "viewer/IConfigurableViewerController.h"

namespace viewer {

// The display pane: the settings window asks it to select the current display resolution again. Main thread.
class IDisplaySettingsViewController : public IConfigurableViewerController {
public:
    virtual void refreshCurrentDisplayResolution() = 0;
};

} // namespace viewer
