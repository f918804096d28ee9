#pragma once

#include "viewer/IConfigurableViewerController.h"

namespace viewer {

// The language and region pane; it offers nothing to refresh.
class IRegionalSettingsViewController : public IConfigurableViewerController {};

} // namespace viewer
