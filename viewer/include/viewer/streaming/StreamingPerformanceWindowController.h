#pragma once

#include "viewer/IStreamingPerformanceWindowController.h"

#include "platform/async/Clock.h"
#include "platform/logging/Logger.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/WindowDelegate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform::ui {
class Button;
class TextField;
} // namespace platform::ui

namespace viewer {

// The small window with the session's transport, frame rate and latency, read from the adapter once when it loads
// and then every second while it is shown. It stands one level above the streaming window, as its child. Main
// thread only, except closeStreamingPerformanceWindow(). Hold it by shared pointer.
class StreamingPerformanceWindowController final
    : public platform::ui::WindowController,
      public platform::ui::WindowDelegate,
      public IStreamingPerformanceWindowController,
      public std::enable_shared_from_this<StreamingPerformanceWindowController> {
public:
    StreamingPerformanceWindowController();
    StreamingPerformanceWindowController(platform::logging::Logger logger, platform::async::Clock &clock);
    ~StreamingPerformanceWindowController() override;

    // The layout's name.
    static constexpr const char *windowNibName = "StreamingPerformanceWindow";

    void configure(
        const std::shared_ptr<IViewerManager> &viewerManager,
        const std::shared_ptr<protocols::ProtocolAdapter> &protocolAdapter) override;
    bool showStreamingPerformanceWindow() override;
    // Any thread: the window is closed on the main thread, and only when it was ever loaded.
    void closeStreamingPerformanceWindow() override;

    // (Re)starts the one refresh timer.
    void startMetricsTimer();
    // Stops the refresh timer.
    void performanceWindowClosing();
    // One refresh of the three figures.
    void setupPerformanceMetrics();
    [[nodiscard]] bool isTimerRunning() const { return timer_.has_value(); }

    // WindowDelegate.
    void windowWillClose(platform::ui::Window &window) override;

    // The value labels and the close button, once the window is loaded (null before).
    [[nodiscard]] const std::shared_ptr<platform::ui::TextField> &transportState() const { return transportState_; }
    [[nodiscard]] const std::shared_ptr<platform::ui::TextField> &frameRate() const { return frameRate_; }
    [[nodiscard]] const std::shared_ptr<platform::ui::TextField> &networkLatency() const { return networkLatency_; }
    [[nodiscard]] const std::shared_ptr<platform::ui::Button> &btnClose() const { return btnClose_; }

protected:
    std::shared_ptr<platform::ui::Window> loadWindow() override;
    void windowDidLoad() override;

private:
    void scheduleTick(platform::async::Clock::TimePoint at);
    void setupAccessibilityLabels();
    void updateMetricAccessibilityLabels();

    platform::logging::Logger logger_;
    platform::async::Clock &clock_;
    std::shared_ptr<IViewerManager> viewerManager_;
    std::shared_ptr<protocols::ProtocolAdapter> protocolAdapter_;
    // The pending tick's id and a generation that a cancelled tick which already started no longer matches.
    std::optional<platform::async::Clock::TimerId> timer_;
    std::uint64_t timerGeneration_ = 0;
    std::shared_ptr<platform::ui::TextField> transportState_;
    std::shared_ptr<platform::ui::TextField> frameRate_;
    std::shared_ptr<platform::ui::TextField> networkLatency_;
    std::shared_ptr<platform::ui::Button> btnClose_;
    std::vector<std::shared_ptr<platform::ui::TextField>> staticLabels_;
};

} // namespace viewer
