/*
 * Lets code that drives a streaming window run against plain fields instead of a platform window.
 * A test sets the public fields and the getters hand them back, while most commands append one
 * line, made of the window's id and the call, to the log. A few commands also change the field
 * that the matching getter reads, so a caller that enters full screen and then asks isFullscreen()
 * gets a consistent answer. The display heads are stored without a log entry, and drawing calls do
 * nothing.
 */
#pragma once

#include "viewer/IStreamingWindowController.h"

#include "protocols/DisplayHead.h"

#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"

#include <memory>
#include <string>
#include <vector>

namespace viewer::testsupport {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// A streaming window without a window: its answers are what a test sets, and every command is noted in |calls|
// (shared by the windows of one test when given, so their order shows). Full screen is entered and left at once.
// Main thread only.
class FakeStreamingWindowController final : public IStreamingWindowController, public platform::ui::WindowController {
public:
    // A missing log is replaced by a private one, so log_ is never null and note() can use it
    // unchecked. Windows "a" and "b" built with the same log leave, for example, "a showWindow"
    // followed by "b close" in one vector.
    FakeStreamingWindowController(std::string id, bool isMain, std::shared_ptr<std::vector<std::string>> log = nullptr)
        : platform::ui::WindowController(nullptr), id_(std::move(id)), main_(isMain),
          log_(log ? std::move(log) : std::make_shared<std::vector<std::string>>()) {}

    // Changed by the test alone: showWindow() and close() are noted but leave this flag as it is.
    bool visible = true;
    bool miniaturized = false;
    bool fullscreen = false;
    bool stopStreamingOnClose = true;
    bool toolbarVisible = true;
    // Set to false to play a window that refuses: setToolbarVisibility() then returns false and
    // toolbarVisible keeps its value.
    bool acceptsToolbarVisibility = true;
    // Independent of |location|, so a test can make the streaming view differ from the content
    // view, whose size is taken from location.size.
    platform::ui::Size viewSize{800, 600};
    platform::ui::Rect location{{10, 20}, {800, 600}};
    int level = 0;
    // enterFullscreen() does not store its argument here. The screen it was given shows only in
    // the log, and currentScreen() keeps answering with this field.
    ScreenEntity screen;
    std::shared_ptr<protocols::DisplayHead> requestedHead;
    std::shared_ptr<protocols::DisplayHead> receivedHead;

    // With a shared log this holds the entries of the other windows too, told apart by the id at
    // the start of each line.
    [[nodiscard]] const std::vector<std::string> &calls() const { return *log_; }
    void note(const std::string &call) { log_->push_back(id_ + " " + call); }

    // IStreamingWindowController.
    std::string controllerId() const override { return id_; }
    bool isMainWindow() const override { return main_; }
    bool shouldStopStreamingOnClose() const override { return stopStreamingOnClose; }
    // From here on shouldStopStreamingOnClose() answers false, so a caller must read it before
    // this call if it needs the earlier value.
    void prepareForClose() override {
        note("prepareForClose");
        stopStreamingOnClose = false;
    }
    void enterFullscreen(const ScreenEntity &on) override {
        note("enterFullscreen " + on.screenName);
        fullscreen = true;
    }
    void exitFullscreen() override {
        note("exitFullscreen");
        fullscreen = false;
    }
    void showTransitionMessage(bool show, const std::string &text, bool showProgress) override {
        // The flags become 1 or 0. Showing "Wait" without progress on window "main" reads: main
        // showTransitionMessage 1 'Wait' 0.
        note("showTransitionMessage " + std::to_string(show) + " '" + text + "' " + std::to_string(showProgress));
    }
    void updateTransitionMessage(const std::string &text, bool showProgress) override {
        note("updateTransitionMessage '" + text + "' " + std::to_string(showProgress));
    }
    platform::ui::Size streamingViewSize() const override { return viewSize; }
    platform::ui::Size contentViewSize() const override { return location.size; }
    platform::ui::Rect windowLocation() const override { return location; }
    int windowLevel() const override { return level; }
    void centerWindow(const std::shared_ptr<platform::ui::Window> &) override { note("centerWindow"); }
    void updateCursor(const std::shared_ptr<platform::ui::Image> &, int, int, int, int) override {
        note("updateCursor");
    }
    void setCursor(const std::shared_ptr<platform::ui::Cursor> &) override { note("setCursor"); }
    void refreshToolbar() override { note("refreshToolbar"); }
    void updateUsername(const std::string &to) override { note("updateUsername " + to); }
    bool setToolbarVisibility(bool isVisible) override {
        // Noted before the decision, so a refused request is in the log as well.
        note("setToolbarVisibility " + std::to_string(isVisible));
        if (acceptsToolbarVisibility) {
            toolbarVisible = isVisible;
        }
        return acceptsToolbarVisibility;
    }
    void setAllToolBarItemsEnabled(bool to) override { note("setAllToolBarItemsEnabled " + std::to_string(to)); }
    void setToolbarRelativeMouseMode(bool to, const std::string &text) override {
        note("setToolbarRelativeMouseMode " + std::to_string(to) + " " + text);
    }
    bool isToolbarVisible() const override { return toolbarVisible; }

    // ProtocolStreamingWindow.
    std::shared_ptr<platform::ui::View> getStreamingView() const override { return nullptr; }
    std::string getScreenName() const override { return screen.screenName; }
    platform::ui::Point getScreenOrigin() const override { return screen.screenFrame.origin; }
    std::shared_ptr<protocols::DisplayHead> getRequestedDisplayHead() const override { return requestedHead; }
    // Not noted; a test checks requestedHead directly.
    void setRequestedDisplayHead(std::shared_ptr<protocols::DisplayHead> head) override {
        requestedHead = std::move(head);
    }
    std::shared_ptr<protocols::DisplayHead> getReceivedDisplayHead() const override { return receivedHead; }
    void setReceivedDisplayHead(std::shared_ptr<protocols::DisplayHead> head) override {
        receivedHead = std::move(head);
    }
    // There is no pixel buffer, which is why the redraw and buffer frame calls below have nothing
    // to act on.
    void *getDisplayBufferPointer() const override { return nullptr; }
    void redrawStreamingView() override {}
    void setDisplayBufferFrame(const platform::ui::Rect &) override {}

    // WindowController (the viewer's).
    bool isVisible() const override { return visible; }
    bool isMiniaturized() const override { return miniaturized; }
    bool isFullscreen() const override { return fullscreen; }
    double backingScaleFactor() const override { return 1.0; }
    bool isPortrait() const override { return false; }
    ScreenEntity currentScreen() const override { return screen; }
    platform::ui::Rect windowFrame() const override { return location; }
    void showWindow() override { note("showWindow"); }
    void close() override { note("close"); }
    void center() override { note("center"); }
    void makeKeyAndOrderFront() override { note("makeKeyAndOrderFront"); }

private:
    std::string id_;
    bool main_;
    // Shared ownership keeps the log readable for a test after the window itself is gone.
    std::shared_ptr<std::vector<std::string>> log_;
};

#pragma GCC diagnostic pop

} // namespace viewer::testsupport
