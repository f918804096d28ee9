#include "viewer/DisplayLayoutManager.h"

#include "DisplayLayoutText.h"

#include "viewer/IStreamingWindowController.h"
#include "viewer/IViewerManager.h"
#include "viewer/ScreenList.h"
#include "viewer/ViewerDisplayResolution.h"

#include "protocols/DisplayHead.h"
#include "protocols/DisplayLayout.h"
#include "protocols/DisplayLayoutPair.h"

#include <algorithm>

namespace viewer {

namespace {

std::vector<ScreenEntity> sortedByMinX(std::vector<ScreenEntity> screens) {
    std::stable_sort(screens.begin(), screens.end(), [](const ScreenEntity &a, const ScreenEntity &b) {
        return a.frame().minX() < b.frame().minX();
    });
    return screens;
}

// The smallest minimum x and the smallest minimum y, each on its own; 0, 0 without screens.
platform::ui::Point minimumOrigin(const std::vector<ScreenEntity> &screens) {
    if (screens.empty()) {
        return {0, 0};
    }
    platform::ui::Point min{screens.front().frame().minX(), screens.front().frame().minY()};
    for (const auto &screen : screens) {
        min.x = std::min(min.x, screen.frame().minX());
        min.y = std::min(min.y, screen.frame().minY());
    }
    return min;
}

} // namespace

std::shared_ptr<protocols::DisplayHead> DisplayLayoutManager::makeHead(
    const std::shared_ptr<IStreamingWindowController> &controller,
    double x,
    double y,
    double width,
    double height) const {
    auto received = controller->getReceivedDisplayHead();
    // No remote display smaller than the least standard size, whatever the window's or the screen's: a smaller
    // window shows it scrolled.
    const auto minimum = ViewerDisplayResolution::minimumProfile();
    width = std::max(width, minimum.width);
    height = std::max(height, minimum.height);
    return std::make_shared<protocols::DisplayHead>(
        controller->currentScreen().getName(),
        received ? received->receivedIndex : -1,
        true,
        toHeadField(x),
        toHeadField(y),
        toHeadField(width),
        toHeadField(height),
        96);
}

std::shared_ptr<protocols::DisplayLayoutPair> DisplayLayoutManager::getDisplayLayoutPair(bool multiScreens) {
    (void)viewerManager();
    auto requested = fRequestedDisplayResolution ? fRequestedDisplayResolution->size() : std::nullopt;
    const auto mode = getFullScreenMode();
    if (multiScreens) {
        requested.reset();
    }
    auto main = mainWindowController();
    if (!main) {
        return nullptr;
    }
    LayoutAndScaling built;
    switch (mode) {
        case protocols::FullScreenMode::windowed:
            built = getDisplayLayoutForWindow(main, fRequestedDisplayResolution);
            break;
        case protocols::FullScreenMode::fullscreen:
            built = requested ? getDisplayLayoutForWindow(main, fRequestedDisplayResolution)
                              : getDisplayLayoutForFullscreenWindow(main);
            break;
        case protocols::FullScreenMode::fullscreenMultiMonitor:
            built = getDisplayLayoutForAllScreens(fWindowContollers);
            break;
    }
    if (!built.first) {
        return nullptr;
    }
    return std::make_shared<protocols::DisplayLayoutPair>(built.first, built.second);
}

DisplayLayoutManager::LayoutAndScaling DisplayLayoutManager::getDisplayLayoutForWindow(
    const std::shared_ptr<IStreamingWindowController> &controller,
    const std::shared_ptr<const ViewerDisplayResolution> &resolution) {
    const auto &manager = viewerManager();
    fWindowContollers = {controller};
    platform::ui::Size size = controller->contentViewSize();
    if (resolution && resolution->size()) {
        size = {resolution->size()->width, resolution->size()->height};
    }
    // Whole numbers first, then the factor.
    const double w = toHeadField(size.width);
    const double h = toHeadField(size.height);
    const double scale = controller->backingScaleFactor();
    const auto view = controller->streamingViewSize();
    const bool hiDpi = manager->sizeAllowsHighDpiMode({scale * view.width, scale * view.height});
    const double factor = hiDpi ? scale : 1.0;
    auto head = makeHead(controller, 0, 0, factor * w, factor * h);
    controller->setRequestedDisplayHead(head);
    return {std::make_shared<protocols::DisplayLayout>(std::vector{head}), hiDpi && scale != 1.0};
}

DisplayLayoutManager::LayoutAndScaling DisplayLayoutManager::getDisplayLayoutForFullscreenWindow(
    const std::shared_ptr<IStreamingWindowController> &controller) {
    auto [head, scaling] = createDisplayHead(controller);
    controller->setRequestedDisplayHead(head);
    return {std::make_shared<protocols::DisplayLayout>(std::vector{head}), scaling};
}

DisplayLayoutManager::HeadAndScaling DisplayLayoutManager::createDisplayHead(
    const std::shared_ptr<IStreamingWindowController> &controller,
    const std::pair<std::vector<ScreenEntity>, std::vector<ScreenEntity>> *layoutScreens) {
    const auto &manager = viewerManager();
    const ScreenEntity screen = controller->currentScreen();
    // The position: within the adjusted screens of the request when the window's screen is one of them.
    platform::ui::Rect placed = screen.frame();
    std::vector<ScreenEntity> screens;
    if (layoutScreens) {
        screens = layoutScreens->second;
        for (std::size_t i = 0; i < layoutScreens->first.size(); ++i) {
            if (layoutScreens->first[i].hasSameFrame(screen)) {
                placed = layoutScreens->second[i].frame();
                break;
            }
        }
    } else {
        screens = sortedByMinX(fIsMultiMonitorMode ? fMultiMonitorScreens : getAllScreenEntities());
    }
    const auto min = minimumOrigin(screens);
    const double deduction = controller->heightOutsideContentView();
    const double scale = controller->backingScaleFactor();
    const auto frame = screen.frame();
    const bool hiDpi = manager->sizeAllowsHighDpiMode({scale * frame.size.width, scale * frame.size.height});
    const double factor = hiDpi ? scale : 1.0;
    // A content view taller than its screen leaves no height rather than a negative one.
    const double height = std::max(0.0, frame.size.height - deduction);
    auto head = makeHead(
        controller,
        std::max(0.0, placed.minX() - min.x),
        std::max(0.0, placed.minY() - min.y),
        factor * frame.size.width,
        factor * height);
    return {head, hiDpi && scale != 1.0};
}

DisplayLayoutManager::LayoutAndScaling DisplayLayoutManager::getDisplayLayoutForAllScreens(
    const std::vector<std::shared_ptr<IStreamingWindowController>> &controllers) {
    const auto &manager = viewerManager();
    const auto screens = sortedByMinX(fMultiMonitorScreens);
    std::vector<std::shared_ptr<IStreamingWindowController>> matched;
    bool scaling = true;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const auto &screen = screens[i];
        auto controller = findController(screen, controllers);
        if (!controller) {
            logger_.error([&] { return "Could not find target controller for screen: " + screen.description(); });
            return {nullptr, false};
        }
        matched.push_back(controller);
        logger_.info([&] {
            return "** WindowController[" + std::to_string(i) + controller->currentScreen().getName() + " " +
                   layouttext::rect(controller->displayFrame()) + " MATCHED with  Screen: " + screen.screenName + " " +
                   layouttext::rect(screen.frame());
        });
    }
    for (const auto &screen : screens) {
        const double s = screen.scalingFactor();
        const auto &size = screen.frame().size;
        if (!manager->sizeAllowsHighDpiMode({s * size.width, s * size.height}) || s == 1.0) {
            scaling = false;
        }
    }
    // The request's own copy: the stored screens keep the platform's frames, so that the next request finds its
    // windows again.
    auto adjusted = screens;
    adjustScreens(adjusted);
    if (matched.size() != screens.size()) {
        logger_.error([&] {
            return "Number of windows: " + std::to_string(matched.size()) +
                   " does not match with number of screens: " + std::to_string(screens.size());
        });
        return {nullptr, false};
    }
    const std::pair<std::vector<ScreenEntity>, std::vector<ScreenEntity>> layoutScreens{screens, adjusted};
    std::vector<std::shared_ptr<protocols::DisplayHead>> heads;
    for (const auto &controller : matched) {
        auto head = createDisplayHead(controller, &layoutScreens).first;
        controller->setRequestedDisplayHead(head);
        heads.push_back(std::move(head));
    }
    fWindowContollers = matched;
    return {std::make_shared<protocols::DisplayLayout>(std::move(heads)), scaling};
}

void DisplayLayoutManager::adjustScreens(std::vector<ScreenEntity> &screens) {
    auto primary = std::find_if(screens.begin(), screens.end(), [](const ScreenEntity &s) { return s.isPrimary(); });
    if (primary == screens.end()) {
        logger_.warning("getPrimaryScreen for all screens failed");
        return;
    }
    const double primaryHeight = primary->frame().size.height;
    for (auto &screen : screens) {
        const auto frame = screen.frame();
        if (frame.origin.x == 0.0 && frame.origin.y == 0.0) {
            continue;
        }
        screen.setOrigin(frame.minX(), primaryHeight - (frame.minY() + frame.size.height));
    }
}

std::shared_ptr<IStreamingWindowController> DisplayLayoutManager::findController(
    const ScreenEntity &screen, const std::vector<std::shared_ptr<IStreamingWindowController>> &controllers) {
    const auto min = minimumOrigin(getAllScreenEntities());
    const double tx = std::max(0.0, screen.frame().minX() - min.x);
    const double ty = std::max(0.0, screen.frame().minY() - min.y);
    for (const auto &controller : controllers) {
        const auto cs = controller->currentScreen();
        const double cx = std::max(0.0, cs.frame().minX() - min.x);
        const double cy = cs.frame().minY() - min.y;
        if (cx == tx && (cy > 0 ? cy == ty : ty == 0)) {
            return controller;
        }
    }
    return nullptr;
}

} // namespace viewer
