#pragma once

namespace viewer {

// What every settings pane adopts; the panes the viewer refreshes refine it with their one refresh operation.
class IConfigurableViewerController {
public:
    virtual ~IConfigurableViewerController() = default;
};

} // namespace viewer
