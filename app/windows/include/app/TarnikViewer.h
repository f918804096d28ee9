#pragma once

#include "app/ViewerCommandResult.h"

#include <memory>

namespace platform::ui {
class Window;
}

namespace app {

// The viewer, as far as the application's windows use it.
class TarnikViewer {
public:
    virtual ~TarnikViewer() = default;
    [[nodiscard]] virtual std::shared_ptr<platform::ui::Window> getStreamingWindow() = 0;
    virtual void centerWindowOnStreamingWindow(const std::shared_ptr<platform::ui::Window> &window, bool flag) = 0;
    virtual ViewerCommandResult showFileStorageManagerUI() = 0;
};

} // namespace app
