#pragma once

#include "viewer/IConfigurableViewerController.h"

namespace viewer {

// The accessibility pane; it offers nothing to refresh.
class IAccessibilitySettingsViewController : public IConfigurableViewerController {};

} // namespace viewer
