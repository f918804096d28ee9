/*
 * Shows transport, frame rate and latency of the session in a small window and refreshes them once
 * a second. Each tick is a one-shot timer that does its work on the main thread and then schedules
 * the next. A generation number ties a tick to the run that started it: starting or stopping
 * raises the number, and ticks from an earlier run end without effect. Closing by the button, by
 * the window itself or through the controller leads to the same stop. configure has to supply the
 * manager and the adapter before the window is shown.
 */
#include "viewer/streaming/StreamingPerformanceWindowController.h"

#include "viewer/IViewerManager.h"

#include "platform/logging/LogManager.h"

#include "protocols/ProtocolAdapter.h"

#include "platform/async/MainThread.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <chrono>

namespace viewer {

namespace {

// The window's text says "Refreshed every second.", so the two have to change together.
constexpr auto refreshInterval = std::chrono::seconds(1);

} // namespace

StreamingPerformanceWindowController::StreamingPerformanceWindowController()
    : StreamingPerformanceWindowController(platform::logging::getLogger(), platform::async::Clock::system()) {}

StreamingPerformanceWindowController::StreamingPerformanceWindowController(
    platform::logging::Logger logger, platform::async::Clock &clock)
    : logger_(std::move(logger)), clock_(clock) {}

// The clock is held by reference and used here, so it must outlive the controller.
StreamingPerformanceWindowController::~StreamingPerformanceWindowController() {
    if (timer_) {
        clock_.cancel(*timer_);
    }
}

void StreamingPerformanceWindowController::configure(
    const std::shared_ptr<IViewerManager> &viewerManager,
    const std::shared_ptr<protocols::ProtocolAdapter> &protocolAdapter) {
    viewerManager_ = viewerManager;
    protocolAdapter_ = protocolAdapter;
}

std::shared_ptr<platform::ui::Window> StreamingPerformanceWindowController::loadWindow() {
    namespace ui = platform::ui;
    auto window =
        std::make_shared<ui::Window>(ui::Rect{{0, 0}, {380, 300}}, ui::windowStyleTitled | ui::windowStyleClosable);
    window->setIdentifier(windowNibName);
    window->setTitle("Streaming Performance");
    auto content = std::make_shared<ui::View>(ui::Rect{{0, 0}, {380, 300}});
    const auto label = [&](const std::string &identifier, const std::string &text, ui::Rect frame) {
        auto field = ui::TextField::label(text, frame);
        field->setIdentifier(identifier);
        content->addSubview(field);
        return field;
    };
    // These texts never change after loading and are collected so that setupAccessibilityLabels
    // can go over them. The three value labels below start blank and are filled by
    // setupPerformanceMetrics.
    staticLabels_ = {
        label("lblPerformanceTitle", "Streaming Performance", {{20, 262}, {340, 22}}),
        label("lblProtocolTitle", "Protocol", {{20, 230}, {340, 18}}),
        label("lblProtocolDescription", "The transport the session streams over.", {{20, 210}, {340, 18}}),
        label("lblStreamingMetricsTitle", "Streaming metrics", {{20, 160}, {340, 18}}),
        label("lblStreamingMetricsDescription", "Refreshed every second.", {{20, 140}, {340, 18}}),
        label("lblFrameRateTitle", "Frame rate", {{20, 112}, {160, 18}}),
        label("lblFrameRateDescription", "Frames shown per second.", {{20, 94}, {200, 18}}),
        label("lblNetworkLatencyTitle", "Network latency", {{20, 66}, {160, 18}}),
        label("lblNetworkLatencyDescription", "Round trip to the remote side.", {{20, 48}, {220, 18}}),
    };
    transportState_ = label("transportState", "", {{240, 230}, {120, 18}});
    frameRate_ = label("frameRate", "", {{240, 112}, {120, 18}});
    networkLatency_ = label("networkLatency", "", {{240, 66}, {120, 18}});
    btnClose_ = ui::Button::push("Close", {{280, 10}, {80, 28}});
    btnClose_->setIdentifier("btnClose");
    // The controller owns the button and the button owns its action, so a strong capture would
    // form a cycle and neither would be freed.
    std::weak_ptr<StreamingPerformanceWindowController> weak = weak_from_this();
    btnClose_->setAction([weak](ui::Control &) {
        if (auto self = weak.lock(); self && self->isWindowLoaded()) {
            self->window()->close();
        }
    });
    content->addSubview(btnClose_);
    window->setContentView(content);
    return window;
}

void StreamingPerformanceWindowController::windowDidLoad() {
    auto window = this->window();
    if (!window) {
        return;
    }
    // As the delegate, the controller hears windowWillClose and can stop the timer when the user
    // closes the window.
    window->setDelegate(weak_from_this());
    window->setMovable(true);
    setupAccessibilityLabels();
    // Fills in the figures at once, so the window does not stay blank until the first tick a
    // second later.
    setupPerformanceMetrics();
}

void StreamingPerformanceWindowController::startMetricsTimer() {
    if (timer_) {
        clock_.cancel(*timer_);
        timer_.reset();
    }
    // Cancelling may come too late for a tick already handed to the main thread. Such a tick still
    // carries the old number and is turned away in scheduleTick.
    ++timerGeneration_;
    scheduleTick(clock_.now() + refreshInterval);
}

// The due time travels with the tick, and the next one is counted from it, not from the current
// time. A tick due at 10.0 s that runs at 10.3 s is followed by one due at 11.0 s, so delays do
// not add up.
void StreamingPerformanceWindowController::scheduleTick(platform::async::Clock::TimePoint at) {
    std::weak_ptr<StreamingPerformanceWindowController> weak = weak_from_this();
    const auto generation = timerGeneration_;
    timer_ = clock_.scheduleAt(at, [weak, generation, at] {
        platform::async::executeOnMainThread([weak, generation, at] {
            auto self = weak.lock();
            if (!self || self->timerGeneration_ != generation) {
                return;
            }
            // This timer has fired, so its handle is dropped before the refresh; a stop during the
            // refresh then has nothing stale to cancel.
            self->timer_.reset();
            self->setupPerformanceMetrics();
            // A refresh that closed the window stopped the timer.
            if (self->timerGeneration_ == generation) {
                self->scheduleTick(at + refreshInterval);
            }
        });
    });
}

// The timer starts before the checks, so it also runs when false is returned;
// closeStreamingPerformanceWindow stops it in that case too. A repeated call restarts the
// one-second interval.
bool StreamingPerformanceWindowController::showStreamingPerformanceWindow() {
    startMetricsTimer();
    auto window = this->window();
    if (!window || !viewerManager_) {
        return false;
    }
    if (auto parent = viewerManager_->getStreamingWindow()) {
        window->setParentWindow(parent);
        window->setLevel(parent->level() + 1);
    }
    viewerManager_->centerWindowOnStreamingWindow(window, false);
    return true;
}

// May run twice for one close, from closeStreamingPerformanceWindow and again from
// windowWillClose. The second run finds no timer and only logs and raises the generation.
void StreamingPerformanceWindowController::performanceWindowClosing() {
    logger_.info("Streaming performance window closing");
    if (timer_) {
        clock_.cancel(*timer_);
        timer_.reset();
    }
    ++timerGeneration_;
}

// The work goes through the main thread with a weak reference, so a controller destroyed in the
// meantime is left alone.
void StreamingPerformanceWindowController::closeStreamingPerformanceWindow() {
    logger_.info("Streaming performance window closed");
    std::weak_ptr<StreamingPerformanceWindowController> weak = weak_from_this();
    platform::async::executeOnMainThread([weak] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        if (!self->isWindowLoaded()) {
            // Nothing to close; a timer started without a window stops all the same.
            if (self->timer_) {
                self->clock_.cancel(*self->timer_);
                self->timer_.reset();
            }
            ++self->timerGeneration_;
            return;
        }
        // The timer is stopped before the window closes, without relying on the delegate call to
        // do it.
        self->performanceWindowClosing();
        self->window()->close();
    });
}

void StreamingPerformanceWindowController::windowWillClose(platform::ui::Window &) {
    performanceWindowClosing();
}

// Reads the adapter and writes the three value labels. It runs once on loading and then on each
// tick; without an adapter it asks for the window to close, which also ends the ticks.
void StreamingPerformanceWindowController::setupPerformanceMetrics() {
    if (!protocolAdapter_) {
        logger_.error("Protocol adapter is nil, no performance metrics available");
        closeStreamingPerformanceWindow();
        return;
    }
    const auto transport = protocolAdapter_->getTransportSelection();
    // The Mivo adapter answers "(nil)" without a client.
    if (transport == "nil" || transport == "(nil)") {
        logger_.error("Transporation Type Not available. Closing the window");
        closeStreamingPerformanceWindow();
    }
    const auto frameRate = protocolAdapter_->getFrameRate();
    const auto latency = protocolAdapter_->getLatency();
    // The labels exist once the window is loaded; a closed window keeps its last figures.
    if (!transportState_ || !isWindowLoaded()) {
        return;
    }
    // AUTO is shown as it is and QUIC as "QUIC / UDP"; any other answer reads "WS / TCP". A
    // missing frame rate or latency is shown as 0, so 0 ms can also mean that no value was
    // available.
    transportState_->setStringValue(transport == "AUTO" ? "AUTO" : transport == "QUIC" ? "QUIC / UDP" : "WS / TCP");
    frameRate_->setStringValue(std::to_string(frameRate.value_or(0)) + " fps");
    networkLatency_->setStringValue(std::to_string(latency.value_or(0)) + " ms");
    updateMetricAccessibilityLabels();
}

void StreamingPerformanceWindowController::setupAccessibilityLabels() {
    for (const auto &label : staticLabels_) {
        label->setAccessibilityLabel(label->stringValue());
    }
}

// Has to follow each change of the values, since the accessibility label is a copy of the text and
// would otherwise keep the previous figures.
void StreamingPerformanceWindowController::updateMetricAccessibilityLabels() {
    for (const auto *label : {&transportState_, &frameRate_, &networkLatency_}) {
        (*label)->setAccessibilityLabel((*label)->stringValue());
    }
}

} // namespace viewer
