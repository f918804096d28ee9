/*
 * These fakes stand in for what display layout code talks to: a manager hands out one adapter and
 * one window factory, and the factory makes the windows. Public fields are the script, read at the
 * moment of each call, so a test sets them first and inspects the recorded calls afterwards.
 * Windows and adapter keep their own lists and can also write to a journal, which shows the order
 * of calls across objects when they point at the same one. Nothing here locks, so calls and checks
 * must stay on one thread.
 */
#pragma once

#include "support/FakeViewerManager.h"

#include "viewer/IStreamingWindowController.h"
#include "viewer/IWindowControllerFactory.h"
#include "viewer/ScreenEntity.h"

#include "protocols/DisplayHead.h"
#include "support/FakeProtocolAdapter.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Scriptable peers of the display layout code: a streaming window that stands on a screen a test gives it, a
// window factory that makes such windows, an adapter that answers the layout questions and records the requests,
// and a viewer manager over these. Each records its calls by name. Main thread only.
namespace viewer::testsupport {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

using Calls = std::vector<std::string>;

class LayoutStreamingWindowController final : public IStreamingWindowController {
public:
    // The journal is borrowed, not owned: it must outlive the window. With null, calls go only to
    // the window's own list.
    LayoutStreamingWindowController(std::string id, bool main, Calls *journal = nullptr)
        : id(std::move(id)), main(main), journal(journal) {}

    std::string id;
    bool main;
    Calls *journal; // shared with other windows and the adapter, to see the order of everything
    Calls calls;
    // The source of the screen name, screen origin and current screen. Going full screen replaces
    // it, and a test may assign it to move the window.
    ScreenEntity screen = ScreenEntity::empty();
    bool visible = true;
    bool fullscreen = false;
    double scale = 1.0;
    // The two sizes are independent answers. No method here changes them, not even an accepted
    // updateStreamingViewSize(), so a test that expects a resize to show must set them itself.
    platform::ui::Size content{1024, 768};
    platform::ui::Size streamingView{1024, 768};
    double outside = 0;
    // Decides only the answer of updateStreamingViewSize(); the call is recorded either way.
    bool acceptsSize = true;
    // Stays as the test set it: setToolbarVisibility() records its call and answers
    // acceptsToolbarVisibility, but does not touch this.
    bool toolbarVisible = true;
    bool acceptsToolbarVisibility = true;
    // What the factory was asked for, none when it was given no origin. A window that a test
    // builds directly keeps it empty.
    std::optional<platform::ui::Point> origin;
    platform::ui::Size createdSize;
    std::shared_ptr<protocols::DisplayHead> requested;
    std::shared_ptr<protocols::DisplayHead> received;
    // Mutable because getDisplayBufferPointer() is const yet hands out a pointer that the caller
    // may write through.
    mutable std::vector<std::byte> buffer;

    // The same call reads "w1 close" in the journal and "close" in the window's own list. The
    // journal entry must be built first, because the text is moved away into calls afterwards.
    void note(std::string call) {
        if (journal) {
            journal->push_back(id + " " + call);
        }
        calls.push_back(std::move(call));
    }

    std::string controllerId() const override { return id; }
    bool isMainWindow() const override { return main; }
    bool shouldStopStreamingOnClose() const override { return true; }
    void prepareForClose() override { note("prepareForClose"); }
    // Puts the window on the given screen as well as making it full screen, so displayFrame() and
    // currentScreen() agree from here on.
    void enterFullscreen(const ScreenEntity &s) override {
        note("enterFullscreen " + s.screenName);
        screen = s;
        fullscreen = true;
    }
    // Keeps the screen, so the window remains on the one where it was full screen. This leaves no
    // entry in the calls.
    void exitFullscreen() override { fullscreen = false; }
    void showTransitionMessage(bool, const std::string &, bool) override {}
    void updateTransitionMessage(const std::string &, bool) override {}
    platform::ui::Size streamingViewSize() const override { return streamingView; }
    platform::ui::Size contentViewSize() const override { return content; }
    // Fractions are cut off in the record, not rounded: a width of 1279.6 and a height of 800 with
    // isAdaptive set read "updateStreamingViewSize 1279x800 adaptive".
    bool updateStreamingViewSize(platform::ui::Size size, bool isAdaptive) override {
        note(
            "updateStreamingViewSize " + std::to_string(static_cast<long long>(size.width)) + "x" +
            std::to_string(static_cast<long long>(size.height)) + (isAdaptive ? " adaptive" : " fixed"));
        return acceptsSize;
    }
    double heightOutsideContentView() const override { return outside; }
    // Full screen gives the screen's own frame, with its origin. Otherwise the frame starts at 0,0
    // whatever screen the window stands on, and only its size has meaning.
    platform::ui::Rect displayFrame() const override {
        return fullscreen ? screen.frame() : platform::ui::Rect{{0, 0}, content};
    }
    platform::ui::Rect windowLocation() const override { return {}; }
    int windowLevel() const override { return 0; }
    void centerWindow(const std::shared_ptr<platform::ui::Window> &) override { note("centerWindow"); }
    void updateCursor(const std::shared_ptr<platform::ui::Image> &, int, int, int, int) override {
        note("updateCursor");
    }
    void setCursor(const std::shared_ptr<platform::ui::Cursor> &) override { note("setCursor"); }
    void refreshToolbar() override { note("refreshToolbar"); }
    void updateUsername(const std::string &to) override { note("updateUsername " + to); }
    bool setToolbarVisibility(bool isVisible) override {
        note("setToolbarVisibility");
        return acceptsToolbarVisibility;
    }
    void setAllToolBarItemsEnabled(bool to) override { note("setAllToolBarItemsEnabled"); }
    void setToolbarRelativeMouseMode(bool to, const std::string &) override { note("setToolbarRelativeMouseMode"); }
    bool isToolbarVisible() const override { return toolbarVisible; }

    std::shared_ptr<platform::ui::View> getStreamingView() const override { return nullptr; }
    std::string getScreenName() const override { return screen.screenName; }
    platform::ui::Point getScreenOrigin() const override { return screen.frame().origin; }
    std::shared_ptr<protocols::DisplayHead> getRequestedDisplayHead() const override { return requested; }
    void setRequestedDisplayHead(std::shared_ptr<protocols::DisplayHead> head) override { requested = std::move(head); }
    std::shared_ptr<protocols::DisplayHead> getReceivedDisplayHead() const override { return received; }
    void setReceivedDisplayHead(std::shared_ptr<protocols::DisplayHead> head) override { received = std::move(head); }
    // A buffer of the frame's size, for a library that draws into it.
    void *getDisplayBufferPointer() const override { return buffer.empty() ? nullptr : buffer.data(); }
    void redrawStreamingView() override {}
    // Four bytes for each unit of area, zeroed: 800 by 600 gives 1,920,000 bytes. Each call
    // replaces the contents and invalidates pointers handed out before, so they must be fetched
    // again. An empty frame leaves no buffer, and the pointer is then null.
    void setDisplayBufferFrame(const platform::ui::Rect &frame) override {
        buffer.assign(static_cast<std::size_t>(frame.size.width * frame.size.height * 4), std::byte{0});
    }

    bool isVisible() const override { return visible; }
    bool isMiniaturized() const override { return false; }
    bool isFullscreen() const override { return fullscreen; }
    double backingScaleFactor() const override { return scale; }
    bool isPortrait() const override { return false; }
    ScreenEntity currentScreen() const override { return screen; }
    platform::ui::Rect windowFrame() const override { return {}; }
    // Only records; a window that was closed does not become visible again through this.
    void showWindow() override { note("showWindow"); }
    // The object lives on after this, so a test can still read its calls and see that it is no
    // longer visible.
    void close() override {
        note("close");
        visible = false;
    }
    void center() override {}
    void makeKeyAndOrderFront() override {}
};

// Makes LayoutStreamingWindowControllers named "w1", "w2", ... standing on the screen whose frame holds the origin
// they were asked for (the "Empty" screen when none does); the other factory requirements answer null.
class FakeLayoutWindowFactory final : public IWindowControllerFactory {
public:
    // Searched in order, so where frames overlap the earlier screen wins. Must be filled before
    // the windows are made.
    std::vector<ScreenEntity> screens;
    // Shares ownership, so a window can still be examined after the code under test has let go of
    // it. Its length also gives the next window its number.
    std::vector<std::shared_ptr<LayoutStreamingWindowController>> made;
    // Copied into each window as it is made. Setting it later affects only the windows made after
    // that.
    Calls *journal = nullptr;

    std::shared_ptr<IStreamingWindowController> createStreamingWindowController(
        std::optional<platform::ui::Point> origin,
        bool isMainWindow,
        const std::shared_ptr<IViewerManager> &,
        platform::ui::Size contentSize) override {
        // With nothing made yet the name is "w1", with two windows made it is "w3". Emptying the
        // list starts the numbering again.
        auto w = std::make_shared<LayoutStreamingWindowController>(
            "w" + std::to_string(made.size() + 1), isMainWindow, journal);
        w->origin = origin;
        w->createdSize = contentSize;
        // Both live sizes start at the requested one in place of the 1024 by 768 defaults, while
        // createdSize keeps the request even if a test changes them later.
        w->content = contentSize;
        w->streamingView = contentSize;
        if (origin) {
            for (const auto &s : screens) {
                if (s.frame().contains(*origin)) {
                    w->screen = s;
                    break;
                }
            }
        }
        made.push_back(w);
        return w;
    }
    std::shared_ptr<IFileStorageManagerWindowController> createFileStorageManagerWindowController() override {
        return nullptr;
    }
    std::shared_ptr<IUserSettingsWindowController> createUserSettingsWindowController() override { return nullptr; }
    std::vector<SidebarButtonConfiguration>
    createSettingsSidebarConfigurations(const std::shared_ptr<IViewerManager> &) override {
        return {};
    }
    std::shared_ptr<IStreamingPerformanceWindowController> createStreamingPerformanceWindowController() override {
        return nullptr;
    }
    std::shared_ptr<ISelectedMonitorsWindowController> createSelectedMonitorsWindowController() override {
        return nullptr;
    }
    std::shared_ptr<IFileStorageManagerViewController> createFileStorageManagerViewController(
        const std::shared_ptr<IViewerManager> &, const std::shared_ptr<INotificationManager> &) override {
        return nullptr;
    }
};

// An adapter that answers the layout, transport and figure questions as scripted and records the layout requests
// and buffer clears; everything else is neutral.
class FakeLayoutAdapter final : public protocols::testsupport::FakeProtocolAdapter {
public:
    // None by default, which is the answer for an adapter that states no limit.
    std::optional<platform::ui::Size> maxResolution;
    int maxMonitors = 4;
    bool mivo = false;
    std::string transport = "AUTO";
    std::optional<std::uint64_t> frameRate;
    std::optional<std::uint64_t> latency;
    std::function<void(bool)> onRequestNewLayout; // may throw
    Calls calls;
    // Separate from the factory's journal: to see windows and adapter in one sequence, a test must
    // point both at the same list.
    Calls *journal = nullptr;

    void note(std::string call) {
        if (journal) {
            journal->push_back("adapter " + call);
        }
        calls.push_back(std::move(call));
    }

    // Recorded before the callback runs, so the request is in the list even when the callback
    // throws. An argument of true gives "requestNewLayout multi".
    void requestNewLayout(bool multiScreens) override {
        note(std::string("requestNewLayout ") + (multiScreens ? "multi" : "single"));
        if (onRequestNewLayout) {
            onRequestNewLayout(multiScreens);
        }
    }
    std::optional<platform::ui::Size> getMaxDisplayResolution() override { return maxResolution; }
    int getMaxMonitorCount() const override { return maxMonitors; }
    void clearDisplayBuffer(std::int32_t index) override { note("clearDisplayBuffer " + std::to_string(index)); }
    bool isMivoProtocol() const override { return mivo; }
    std::string getTransportSelection() override { return transport; }
    std::optional<std::uint64_t> getFrameRate() override { return frameRate; }
    std::optional<std::uint64_t> getLatency() override { return latency; }

    void scanCodeDown(std::uint32_t, bool) override {}
    void scanCodeUp(std::uint32_t, bool) override {}
    protocols::ProtocolState state() const override { return protocols::ProtocolState::streaming; }
};

// A viewer manager with an adapter, a window factory, a delegate and scripted high-density answers; it records the
// full-screen requests and the centring of windows.
class LayoutViewerManager : public FakeViewerManager {
public:
    std::shared_ptr<FakeLayoutAdapter> adapter = std::make_shared<FakeLayoutAdapter>();
    std::shared_ptr<FakeLayoutWindowFactory> factory = std::make_shared<FakeLayoutWindowFactory>();
    // Refuses every size by default. It is called without a check, so a replacement must hold a
    // function; an empty one would throw std::bad_function_call.
    std::function<bool(platform::core::Size)> allowsHighDpi = [](platform::core::Size) { return false; };
    // Independent of allowsHighDpi: one says whether a size may use the mode, the other whether it
    // is on.
    bool highDpiMode = false;
    std::shared_ptr<platform::ui::Window> streamingWindow;
    Calls calls;
    // One entry for each toggleFullscreenSelectedMonitors() call, in the same order as those calls
    // appear in the list above.
    std::vector<std::vector<ScreenEntity>> selectedRequests;

    std::shared_ptr<protocols::ProtocolAdapter> getProtocolAdapter() override { return adapter; }
    std::shared_ptr<IWindowControllerFactory> getWindowControllerFactory() override { return factory; }
    bool sizeAllowsHighDpiMode(platform::core::Size size) override { return allowsHighDpi(size); }
    bool isInHighDpiMode() override { return highDpiMode; }
    std::shared_ptr<platform::ui::Window> getStreamingWindow() override { return streamingWindow; }
    // Keeps the flag but not the window, and moves nothing.
    void centerWindowOnStreamingWindow(const std::shared_ptr<platform::ui::Window> &, bool flag) override {
        calls.push_back(std::string("centerWindowOnStreamingWindow ") + (flag ? "true" : "false"));
    }
    void toggleFullscreenAllMonitors() override { calls.push_back("toggleFullscreenAllMonitors"); }
    void toggleFullscreenSelectedMonitors(const std::vector<ScreenEntity> &selected) override {
        calls.push_back("toggleFullscreenSelectedMonitors");
        selectedRequests.push_back(selected);
    }
};

#pragma GCC diagnostic pop

} // namespace viewer::testsupport
