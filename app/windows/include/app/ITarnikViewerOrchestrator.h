#pragma once

#include <memory>

namespace viewer {
class TarnikViewer;
}

namespace app {

// The viewer orchestrator, as far as the application's windows use it.
class ITarnikViewerOrchestrator {
public:
    virtual ~ITarnikViewerOrchestrator() = default;
    [[nodiscard]] virtual std::shared_ptr<::viewer::TarnikViewer> viewer() = 0;
    virtual void showUserSettingsUI() = 0;
    virtual void showPerformanceWindow() = 0;
};

} // namespace app
