#pragma once

#include "viewer/IStreamingView.h"

#include "platform/logging/Logger.h"
#include "platform/ui/View.h"

#include <memory>

namespace viewer {

class MTStreamingView;
class StreamingContainerView;
class StreamingTransitionView;

// The view that fills a streaming window: the Mivo container, the transition panel and the PCoIP frame view, in
// that order (the frame view on top). A PCoIP session (protocol name "PCOIP" in any case) is shown in the frame
// view, every other in the container's inner view. Built by the layout "StreamingView". Main thread only.
class StreamingViewImpl final : public platform::ui::View, public IStreamingView {
public:
    [[nodiscard]] static std::shared_ptr<StreamingViewImpl>
    create(platform::ui::Rect frame, platform::logging::Logger logger);
    [[nodiscard]] static std::shared_ptr<StreamingViewImpl> create(platform::ui::Rect frame);

    // Held weakly: the viewer manager owns the windows.
    void setViewerManager(const std::shared_ptr<IViewerManager> &viewerManager) override;
    std::shared_ptr<platform::ui::View> getStreamingView() override;
    [[nodiscard]] bool isTransitionViewHidden() const override;
    bool setStreamingViewSize(bool innerView, double width, double height) override;
    void showTransitionMessage(bool show, const std::string &text, bool showProgress) override;
    void updateTransitionMessage(const std::string &text, bool showProgress) override;
    void *getDisplayBuffer() override;
    void updateStreamingViewFrame(const platform::ui::Rect &frame, double scale) override;
    void drawFrame() override;
    void updateCursor(
        const std::shared_ptr<platform::ui::Image> &image, int width, int height, int hotSpotX, int hotSpotY) override;
    void setCursor(const std::shared_ptr<platform::ui::Cursor> &cursor) override;

    void updateContainerVisibility(bool showStreaming);
    [[nodiscard]] bool isPcoipProtocol() const;

    [[nodiscard]] const std::shared_ptr<StreamingContainerView> &streamingContainerView() const {
        return streamingContainerView_;
    }
    [[nodiscard]] const std::shared_ptr<StreamingTransitionView> &streamingTransitionView() const {
        return streamingTransitionView_;
    }
    [[nodiscard]] const std::shared_ptr<MTStreamingView> &metalView() const { return metalView_; }

    StreamingViewImpl(platform::ui::Rect frame, platform::logging::Logger logger);

private:
    void setupViews();

    std::shared_ptr<StreamingContainerView> streamingContainerView_;
    std::shared_ptr<StreamingTransitionView> streamingTransitionView_;
    std::weak_ptr<IViewerManager> viewerManger_;
    std::shared_ptr<MTStreamingView> metalView_;
    platform::logging::Logger logger_;
};

} // namespace viewer
