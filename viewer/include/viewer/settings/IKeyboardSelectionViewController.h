#pragma once

#include "viewer/IConfigurableViewerController.h"

namespace viewer {

// The keyboard pane: refreshed after each toggle of relative mouse mode. Main thread.
class IKeyboardSelectionViewController : public IConfigurableViewerController {
public:
    virtual void refreshIfVisible() = 0;
};

} // namespace viewer
