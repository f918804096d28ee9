#pragma once

#include "platform/core/Size.h"

#include <memory>

namespace viewer {

class IFileStorageManagerViewController;
class IViewerManager;

// The remote file storage window. Main thread.
class IFileStorageManagerWindowController {
public:
    virtual ~IFileStorageManagerWindowController() = default;
    virtual void configure(
        const std::shared_ptr<IViewerManager> &viewerManager,
        const std::shared_ptr<IFileStorageManagerViewController> &fileStorageManagerViewController) = 0;
    // False when the window cannot be shown.
    virtual bool showWindow(platform::core::Size size) = 0;
    virtual void closeWindow() = 0;
    // Applies the session's upload and download permissions; the flag is not used.
    virtual void onStart(bool isReconnect) = 0;
};

} // namespace viewer
