#pragma once

#include "protocols/DisplayLayout.h"
#include "protocols/DisplayLayoutPair.h"
#include "protocols/ProtocolStreamingWindow.h"

#include <memory>
#include <vector>

namespace platform::ui {
// The cursor image and cursor types arrive with the streaming view.
class Image;
class Cursor;
} // namespace platform::ui

namespace protocols {

// The viewer's side of the display-layout loop: it supplies the layout to request, learns that a request is in
// flight, assigns received heads to its streaming windows and shows the remote cursor. Of the names the adapters'
// descriptions use, getDisplayLayoutPair(multiScreens) stands for getDisplayLayout(multiScreens) and
// getReceivedDisplayLayout() for getDisplayLayout() and getCurrentDisplayLayout().
class ProtocolDisplayLayoutChangeDelegate {
public:
    virtual ~ProtocolDisplayLayoutChangeDelegate() = default;

    virtual void onDisplayChannelReady() = 0;
    // The layout to request for the current windows and screens (in multi-screen form when asked), with the
    // high-DPI flag; none when there is nothing to request.
    [[nodiscard]] virtual std::shared_ptr<DisplayLayoutPair> getDisplayLayoutPair(bool multiScreens) = 0;
    virtual void onDisplayLayoutRequested() = 0;
    // Assigns the heads to streaming windows and answers them in head order; empty when the layout cannot be
    // applied.
    virtual std::vector<std::shared_ptr<ProtocolStreamingWindow>>
    onDisplayLayoutReceivedFromProtocol(const std::shared_ptr<DisplayLayout> &layout) = 0;
    // Whether the received layout was mapped onto the windows.
    virtual void onReceivedDisplayLayoutUpdated(bool succeed) = 0;
    // The current layout; none before one was received.
    [[nodiscard]] virtual std::shared_ptr<DisplayLayout> getReceivedDisplayLayout() = 0;
    virtual void setCursorImage(
        const std::shared_ptr<platform::ui::Image> &image, int width, int height, int hotSpotX, int hotSpotY) = 0;
    virtual void setCursor(const std::shared_ptr<platform::ui::Cursor> &cursor) = 0;
};

} // namespace protocols
