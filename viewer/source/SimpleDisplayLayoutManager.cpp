#include "viewer/SimpleDisplayLayoutManager.h"

#include "viewer/IStreamingWindowController.h"
#include "viewer/IViewerManager.h"
#include "viewer/IWindowControllerFactory.h"
#include "viewer/TarnikViewerDelegate.h"
#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerError.h"

#include "common/LogManager.h"

#include "protocols/DisplayHead.h"
#include "protocols/DisplayLayout.h"
#include "protocols/DisplayLayoutPair.h"
#include "protocols/ProtocolAdapter.h"

#include "platform/async/MainThread.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace viewer {

namespace {

std::string describe(const platform::ui::Point &p) {
    std::ostringstream out;
    out << "(" << p.x << ", " << p.y << ")";
    return out.str();
}

std::string describe(const platform::ui::Size &s) {
    std::ostringstream out;
    out << "(" << s.width << ", " << s.height << ")";
    return out.str();
}

std::uint32_t pixels(double points) {
    return points > 0 && std::isfinite(points) ? static_cast<std::uint32_t>(std::lround(points)) : 0;
}

} // namespace

SimpleDisplayLayoutManager::SimpleDisplayLayoutManager() : SimpleDisplayLayoutManager(common::getLogger()) {}

SimpleDisplayLayoutManager::SimpleDisplayLayoutManager(platform::logging::Logger logger) : logger_(std::move(logger)) {}

void SimpleDisplayLayoutManager::configure(const std::shared_ptr<IViewerManager> &viewerManager) {
    viewerManager_ = viewerManager;
    logger_.debug("Screen changes are not followed: the windows keep the screens they were made for");
}

void SimpleDisplayLayoutManager::setRequestedDisplayResolution(
    std::shared_ptr<const ViewerDisplayResolution> resolution) {
    requested_ = std::move(resolution);
}

std::shared_ptr<IStreamingWindowController> SimpleDisplayLayoutManager::mainWindowController() {
    for (const auto &window : windows_) {
        if (window->isMainWindow()) {
            return window;
        }
    }
    return nullptr;
}

bool SimpleDisplayLayoutManager::isMainWindowVisible() {
    auto main = mainWindowController();
    return main && main->isVisible();
}

std::shared_ptr<const ViewerDisplayResolution> SimpleDisplayLayoutManager::maxDisplayResolution() {
    if (!max_) {
        recomputeMaxDisplayResolution();
    }
    return *max_;
}

void SimpleDisplayLayoutManager::recomputeMaxDisplayResolution() {
    auto manager = viewerManager_.lock();
    auto adapter = manager ? manager->getProtocolAdapter() : nullptr;
    if (!adapter) {
        logger_.error("Protocol adapter is nil, hence the maximum display resolution is unknown");
        max_ = nullptr;
        return;
    }
    auto size = adapter->getMaxDisplayResolution();
    if (!size) {
        max_ = nullptr;
        return;
    }
    max_ = std::make_shared<const ViewerDisplayResolution>(
        "max", -1, ViewerDisplayResolution::Size{size->width, size->height});
}

protocols::FullScreenMode SimpleDisplayLayoutManager::getFullScreenMode() {
    auto main = mainWindowController();
    if (!main || !main->isFullscreen()) {
        return protocols::FullScreenMode::windowed;
    }
    return windows_.size() > 1 ? protocols::FullScreenMode::fullscreenMultiMonitor
                               : protocols::FullScreenMode::fullscreen;
}

std::shared_ptr<protocols::DisplayLayoutPair> SimpleDisplayLayoutManager::getDisplayLayoutPair(bool multiScreens) {
    auto main = mainWindowController();
    if (!main) {
        return nullptr;
    }
    auto manager = viewerManager_.lock();
    const bool scaling = manager && manager->isHighDpiModeEnabled();
    std::vector<std::shared_ptr<protocols::DisplayHead>> heads;
    if (multiScreens && multiMonitorMode_ && !screens_.empty()) {
        // The remote layout counts y downwards from the top of the desktop.
        double minX = screens_.front().screenFrame.minX();
        double maxTop = screens_.front().screenFrame.maxY();
        for (const auto &screen : screens_) {
            minX = std::min(minX, screen.screenFrame.minX());
            maxTop = std::max(maxTop, screen.screenFrame.maxY());
        }
        for (std::size_t i = 0; i < screens_.size(); ++i) {
            const auto &frame = screens_[i].screenFrame;
            auto head = std::make_shared<protocols::DisplayHead>(
                screens_[i].screenName,
                static_cast<int>(i),
                i == 0,
                pixels(frame.minX() - minX),
                pixels(maxTop - frame.maxY()),
                pixels(frame.size.width),
                pixels(frame.size.height),
                96);
            heads.push_back(head);
            if (i < windows_.size()) {
                windows_[i]->setRequestedDisplayHead(head);
            }
        }
    } else {
        platform::ui::Size size = main->streamingViewSize();
        if (requested_ && requested_->size()) {
            size = {requested_->size()->width, requested_->size()->height};
        } else if (size.width <= 0 || size.height <= 0) {
            auto fallback = ViewerDisplayResolution::defaultStaticProfile();
            size = {fallback.width, fallback.height};
        }
        auto head = std::make_shared<protocols::DisplayHead>(
            main->getScreenName(), 0, true, 0, 0, pixels(size.width), pixels(size.height), 96);
        heads.push_back(head);
        main->setRequestedDisplayHead(head);
    }
    return std::make_shared<protocols::DisplayLayoutPair>(
        std::make_shared<protocols::DisplayLayout>(std::move(heads)), scaling);
}

void SimpleDisplayLayoutManager::sendRequestNewLayout(bool multiScreens) {
    recomputeMaxDisplayResolution();
    auto manager = viewerManager_.lock();
    if (!multiScreens) {
        if (multiMonitorMode_) {
            logger_.warning("requestNewLayout is ignored since multi-monitor-mode is true.");
            return;
        }
    } else {
        if (inProgress_) {
            logger_.warning(
                "Request display layout for multi-monitor mode is already in progress, ignore the new layout "
                "request.");
            return;
        }
        if (screens_.size() < 2) {
            logger_.warning(
                "Request display layout for multi-monitor was not sent, since requested screens count is less than "
                "2.");
            return;
        }
        if (windows_.size() < 2) {
            auto factory = manager ? manager->getWindowControllerFactory() : nullptr;
            if (auto main = mainWindowController()) {
                retire(main);
                main->close();
            }
            windows_.clear();
            for (std::size_t i = 0; factory && i < screens_.size(); ++i) {
                const auto &screen = screens_[i];
                auto window = factory->createStreamingWindowController(
                    screen.screenFrame.origin, i == 0, manager, screen.screenFrame.size);
                if (!window) {
                    continue;
                }
                windows_.push_back(window);
                window->showWindow();
                window->enterFullscreen(screen);
            }
        } else {
            logger_.info("Already in multi-monitor mode, no need to create new controllers");
        }
    }
    auto adapter = manager ? manager->getProtocolAdapter() : nullptr;
    if (!adapter) {
        throw ViewerError::error("Protocol adapter is nil, hence new layout cannot be requested!");
    }
    if (inProgress_) {
        logger_.warning("requestNewLayout already in progress, ignoring sending a new layout request.");
    }
    received_.reset();
    adapter->requestNewLayout(multiScreens);
}

std::vector<std::shared_ptr<IStreamingWindowController>>
SimpleDisplayLayoutManager::updateReceivedDisplayLayout(const std::shared_ptr<protocols::DisplayLayout> &layout) {
    received_ = layout;
    const std::size_t heads = layout ? layout->heads.size() : 0;
    std::vector<std::shared_ptr<IStreamingWindowController>> matched;
    if (multiMonitorMode_ && windows_.size() > 1) {
        if (heads != windows_.size()) {
            logger_.error(
                "Received " + std::to_string(heads) + " display heads for " + std::to_string(windows_.size()) +
                " streaming windows");
            return {};
        }
        for (std::size_t i = 0; i < heads; ++i) {
            windows_[i]->setReceivedDisplayHead(layout->heads[i]);
            matched.push_back(windows_[i]);
        }
        return matched;
    }
    auto main = mainWindowController();
    if (!main || heads != 1) {
        logger_.error("Received " + std::to_string(heads) + " display heads for a single streaming window");
        return {};
    }
    main->setReceivedDisplayHead(layout->heads.front());
    matched.push_back(main);
    return matched;
}

void SimpleDisplayLayoutManager::completeDisplayLayoutRequest() {
    inProgress_ = false;
    current_ = requested_;
    auto manager = viewerManager_.lock();
    auto delegate = manager ? manager->tarnikViewerDelegate() : nullptr;
    if (delegate) {
        delegate->onDisplayResolutionChangeUpdated(
            requested_ ? requested_ : ViewerDisplayResolution::AdaptiveDisplayResolution());
    }
}

void SimpleDisplayLayoutManager::updateCursor(
    const std::shared_ptr<platform::ui::Image> &image, int width, int height, int hotSpotX, int hotSpotY) {
    for (const auto &window : windows_) {
        window->updateCursor(image, width, height, hotSpotX, hotSpotY);
    }
}

void SimpleDisplayLayoutManager::setCursor(const std::shared_ptr<platform::ui::Cursor> &cursor) {
    for (const auto &window : windows_) {
        window->setCursor(cursor);
    }
}

void SimpleDisplayLayoutManager::refreshAllToolbars() {
    for (const auto &window : windows_) {
        window->refreshToolbar();
    }
}

bool SimpleDisplayLayoutManager::setToolbarVisibility(bool isVisible) {
    bool all = true;
    for (const auto &window : windows_) {
        all = window->setToolbarVisibility(isVisible) && all;
    }
    return all;
}

void SimpleDisplayLayoutManager::updateUsername(const std::string &to) {
    for (const auto &window : windows_) {
        window->updateUsername(to);
    }
}

void SimpleDisplayLayoutManager::setAllToolBarItemsEnabled(bool to) {
    for (const auto &window : windows_) {
        window->setAllToolBarItemsEnabled(to);
    }
}

bool SimpleDisplayLayoutManager::areAllToolbarsVisible() {
    if (windows_.empty()) {
        return false;
    }
    return std::all_of(windows_.begin(), windows_.end(), [](const auto &w) { return w->isToolbarVisible(); });
}

void SimpleDisplayLayoutManager::setToolbarRelativeMouseMode(bool to, const std::string &exitRelativeModeText) {
    for (const auto &window : windows_) {
        window->setToolbarRelativeMouseMode(to, exitRelativeModeText);
    }
}

void SimpleDisplayLayoutManager::retire(const std::shared_ptr<IStreamingWindowController> &window) {
    auto manager = viewerManager_.lock();
    auto adapter = manager ? manager->getProtocolAdapter() : nullptr;
    if (auto head = window->getReceivedDisplayHead(); head && adapter) {
        adapter->clearDisplayBuffer(head->receivedIndex);
    }
    window->prepareForClose();
}

void SimpleDisplayLayoutManager::closeAllWindowControllers(bool stopStreaming) {
    auto former = std::move(windows_);
    windows_.clear();
    auto manager = viewerManager_.lock();
    auto adapter = manager ? manager->getProtocolAdapter() : nullptr;
    for (const auto &window : former) {
        if (auto head = window->getReceivedDisplayHead(); head && adapter) {
            adapter->clearDisplayBuffer(head->receivedIndex);
        }
        if (!stopStreaming) {
            window->prepareForClose();
        }
        platform::async::executeOnMainThread([window] { window->close(); });
    }
}

void SimpleDisplayLayoutManager::closeSecondaryWindowControllers() {
    std::vector<std::shared_ptr<IStreamingWindowController>> kept;
    for (const auto &window : windows_) {
        if (window->isMainWindow()) {
            kept.push_back(window);
            continue;
        }
        retire(window);
        window->close();
    }
    windows_ = std::move(kept);
}

void SimpleDisplayLayoutManager::centerWindowOnMainWindow(const std::shared_ptr<platform::ui::Window> &window) {
    if (auto main = mainWindowController()) {
        main->centerWindow(window);
    }
}

void SimpleDisplayLayoutManager::createMainController(
    std::optional<platform::ui::Point> origin, platform::ui::Size contentSize) {
    auto manager = viewerManager_.lock();
    auto factory = manager ? manager->getWindowControllerFactory() : nullptr;
    if (auto main = mainWindowController()) {
        retire(main);
        main->close();
    }
    logger_.info(
        "Restore Main Streaming Window Location { origin: " + (origin ? describe(*origin) : std::string("(nil)")) +
        ", contentSize: " + describe(contentSize) + " } for MultiMonitor Mode");
    windows_.clear();
    if (!factory) {
        logger_.error("No window controller factory, hence no main streaming window");
        return;
    }
    auto window = factory->createStreamingWindowController(origin, true, manager, contentSize);
    if (window) {
        windows_.push_back(window);
        window->showWindow();
    }
}

void SimpleDisplayLayoutManager::enterMultiMonitorMode(std::vector<ScreenEntity> screens) {
    multiMonitorMode_ = true;
    screens_ = std::move(screens);
}

void SimpleDisplayLayoutManager::exitMultiMonitorMode() {
    multiMonitorMode_ = false;
    screens_.clear();
}

} // namespace viewer
