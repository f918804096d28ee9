#pragma once

#include "viewer/IConfigurableViewerController.h"

namespace viewer {

// The audio and video pane: refreshed after each audio or webcam state change the adapter reports. Main thread.
class IAudioVideoViewController : public IConfigurableViewerController {
public:
    virtual void refreshIfVisible() = 0;
};

} // namespace viewer
