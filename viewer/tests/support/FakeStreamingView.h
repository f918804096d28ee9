/*
 * Stands in for the streaming view with two stacked children, a display view and a transition
 * panel, of which showTransitionMessage() shows one and hides the other. Requests pass through
 * note(), which stores the text and the calling thread side by side, and then change the children
 * so that a test can check either the record or the views.
 */
#pragma once

#include "viewer/IStreamingView.h"
#include "viewer/streaming/StreamingTransitionView.h"

#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace viewer::testsupport {

// A streaming view that shows a real transition panel over an empty display view and records every request with
// the thread it ran on. Main thread only, as the real one.
class FakeStreamingView final : public platform::ui::View, public IStreamingView {
public:
    // The panel is added after the display view so that it lies on top, and it starts hidden.
    explicit FakeStreamingView(platform::ui::Rect frame = {{0, 0}, {800, 600}}) : View(frame) {
        setIdentifier("StreamingView");
        setAutoresizingMask(platform::ui::autoresizeWidth | platform::ui::autoresizeHeight);
        display = std::make_shared<platform::ui::View>(frame);
        display->setIdentifier("displayView");
        addSubview(display);
        transition = StreamingTransitionView::build();
        transition->setFrame(frame);
        transition->setHidden(true);
        addSubview(transition);
    }

    std::shared_ptr<platform::ui::View> display;
    std::shared_ptr<StreamingTransitionView> transition;
    std::shared_ptr<IViewerManager> viewerManager;
    std::vector<std::string> calls;
    // Parallel to calls: the entry at an index is the thread of the call at that index.
    std::vector<std::thread::id> threads;
    // Gives getDisplayBuffer() a stable address that is not null. It is a single int, with no room
    // for a frame.
    int buffer = 0;

    void setViewerManager(const std::shared_ptr<IViewerManager> &manager) override {
        note("setViewerManager");
        viewerManager = manager;
    }
    std::shared_ptr<platform::ui::View> getStreamingView() override { return display; }
    bool isTransitionViewHidden() const override { return transition->isHidden(); }
    // The record cuts fractions off while the display view gets the exact size: true, 799.5 and
    // 600 read "setStreamingViewSize 1 799x600".
    bool setStreamingViewSize(bool innerView, double width, double height) override {
        note(
            "setStreamingViewSize " + std::to_string(innerView) + " " + std::to_string(int(width)) + "x" +
            std::to_string(int(height)));
        display->setFrame({{0, 0}, {width, height}});
        return true;
    }
    void showTransitionMessage(bool show, const std::string &text, bool showProgress) override {
        note("showTransitionMessage " + std::to_string(show) + " " + text + " " + std::to_string(showProgress));
        transition->setTransparentBackground(false);
        transition->setHidden(!show);
        display->setHidden(show);
        // Applied when hiding too, so the hidden panel still takes the new text and progress
        // state.
        setStatus(text, showProgress);
    }
    void updateTransitionMessage(const std::string &text, bool showProgress) override {
        note("updateTransitionMessage " + text + " " + std::to_string(showProgress));
        // A hidden panel keeps its old text, although the call has been recorded.
        if (!transition->isHidden()) {
            setStatus(text, showProgress);
        }
    }
    void *getDisplayBuffer() override { return &buffer; }
    // Records the width and the scale, the latter with six decimals: 800 and 2 give
    // "updateStreamingViewFrame 800 2.000000".
    void updateStreamingViewFrame(const platform::ui::Rect &frame, double scale) override {
        note("updateStreamingViewFrame " + std::to_string(int(frame.size.width)) + " " + std::to_string(scale));
    }
    void drawFrame() override { note("drawFrame"); }
    void updateCursor(
        const std::shared_ptr<platform::ui::Image> &, int width, int height, int hotSpotX, int hotSpotY) override {
        note(
            "updateCursor " + std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(hotSpotX) +
            " " + std::to_string(hotSpotY));
    }
    void setCursor(const std::shared_ptr<platform::ui::Cursor> &) override { note("setCursor"); }

private:
    // The only place that appends to the two lists, which keeps their indexes matched.
    void note(std::string call) {
        calls.push_back(std::move(call));
        threads.push_back(std::this_thread::get_id());
    }
    void setStatus(const std::string &text, bool showProgress) {
        transition->txtTransitionStatus->setStringValue(text);
        transition->progressIndicator->setHidden(!showProgress);
        if (showProgress) {
            transition->progressIndicator->startAnimation();
        } else {
            transition->progressIndicator->stopAnimation();
        }
    }
};

} // namespace viewer::testsupport
