#pragma once

#include <memory>

namespace protocols {
class ProtocolSessionMetricTrackerDelegate;
}

namespace viewer {

class TarnikViewer;

// The viewer's composition root: the application gets its one viewer here and never makes ViewerManager or its
// collaborators itself.
class TarnikViewerFactory {
public:
    TarnikViewerFactory() = delete;

    // A new viewer with its adapter factory, window factory, popup, session alert window, display layout manager
    // and notification manager, each wired to the viewer. Cannot fail. Main thread.
    [[nodiscard]] static std::shared_ptr<TarnikViewer>
    create(std::shared_ptr<protocols::ProtocolSessionMetricTrackerDelegate> sessionMetricTrackerDelegate);
};

} // namespace viewer
