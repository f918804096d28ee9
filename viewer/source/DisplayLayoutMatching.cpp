/*
 * Matches the display heads of a received layout to the open streaming windows and sizes each
 * matched window's view. updateReceivedDisplayLayout() records the layout, checks the head count
 * against the monitor limit and the window mode, and then takes the single-screen or the
 * multi-screen path. The multi-screen path picks a window for one head at a time through
 * findController(), which tries stricter rules before looser ones. An empty result means that the
 * layout could not be applied.
 */
#include "viewer/DisplayLayoutManager.h"

#include "DisplayLayoutText.h"

#include "viewer/IStreamingWindowController.h"
#include "viewer/IViewerManager.h"
#include "viewer/ViewerDisplayResolution.h"

#include "protocols/DisplayHead.h"
#include "protocols/DisplayLayout.h"
#include "protocols/ProtocolAdapter.h"

#include <algorithm>
#include <cstdlib>

namespace viewer {

namespace {

constexpr const char *headTypeName = "protocols.DisplayHead";

std::string receivedHeadText(const protocols::DisplayHead &head) {
    return "Received head[" + head.name + "]: " + head.toString();
}

} // namespace

// No requested resolution counts as adaptive, the same reading that completeDisplayLayoutRequest()
// uses.
bool DisplayLayoutManager::isAdaptiveRequest() const {
    return !fRequestedDisplayResolution || fRequestedDisplayResolution->isAdaptive();
}

// Turns a head's pixel size into the units used for the view. In high-DPI mode it divides by the
// scale of this particular window, as screens can differ: 3840 x 2160 at scale 2 becomes 1920 x
// 1080. Otherwise the numbers pass through unchanged.
platform::ui::Size DisplayLayoutManager::receivedSize(
    const protocols::DisplayHead &head, const std::shared_ptr<IStreamingWindowController> &controller) {
    if (viewerManager()->isInHighDpiMode()) {
        const double scale = controller->backingScaleFactor();
        return {head.width / scale, head.height / scale};
    }
    return {static_cast<double>(head.width), static_cast<double>(head.height)};
}

// On success the result has one controller per head in the order of the heads, so entry i belongs
// to heads[i]. A head without a window makes the list shorter, and the count check at the end then
// rejects the whole result rather than return shifted pairs.
std::vector<std::shared_ptr<IStreamingWindowController>>
DisplayLayoutManager::updateReceivedDisplayLayout(const std::shared_ptr<protocols::DisplayLayout> &layout) {
    const auto &manager = viewerManager();
    const std::size_t n = layout ? layout->heads.size() : 0;
    auto adapter = manager->getProtocolAdapter();
    // Without an adapter the limit is one monitor, so a layout with several heads is rejected.
    const int maxMonitors = adapter ? adapter->getMaxMonitorCount() : 1;
    {
        // The layout is recorded before the checks, so even one that is rejected below, or a null
        // one, ends the wait. From here on restoreDisplayLayoutOfRefusedRequest() has nothing to
        // restore.
        std::lock_guard lock(receivedLayoutMutex_);
        fReceivedDisplayLayout = layout;
        requestUnanswered_ = false;
        layoutBeforeRequest_.reset();
    }
    // The negative test has to come first: cast to size_t, -1 would become a huge number and let
    // any head count pass.
    if (maxMonitors < 0 || static_cast<std::size_t>(maxMonitors) < n) {
        logger_.error([&] {
            return "Number of monitors: " + std::to_string(maxMonitors) +
                   " is less than received topologies count: " + std::to_string(n);
        });
        return {};
    }
    auto mode = getFullScreenMode();
    // Several heads select the multi-screen path even if the windows do not look that way yet. The
    // reverse does not hold: two full-screen windows and a single head stay in multi-monitor mode
    // and fail the next check.
    if (n > 1) {
        mode = protocols::FullScreenMode::fullscreenMultiMonitor;
    }
    std::vector<std::shared_ptr<IStreamingWindowController>> result;
    if (mode == protocols::FullScreenMode::fullscreenMultiMonitor) {
        if (n < 2) {
            logger_.error("Something went wrong, monitor count should be greater than 1 in Multi-Monitor mode!");
            return {};
        }
        result = updateReceivedDisplayLayoutForMultiScreens(*layout);
    } else {
        if (n != 1) {
            logger_.error("Something went wrong, monitor count should be 1 in Single-Monitor mode!");
            return {};
        }
        result = updateReceivedDisplayLayoutForSingleScreen(*layout);
    }
    if (result.size() != n) {
        logger_.error([&] {
            return "Layout mappings cannot be done, since display heads' count: " + std::to_string(n) +
                   " and target controllers' count: " + std::to_string(result.size()) + " are not the same";
        });
        return {};
    }
    return result;
}

// Gives the only head to the main window, or returns an empty list when there is no main window.
// The caller has already made sure that the layout has exactly one head.
std::vector<std::shared_ptr<IStreamingWindowController>>
DisplayLayoutManager::updateReceivedDisplayLayoutForSingleScreen(const protocols::DisplayLayout &layout) {
    const bool adaptive = isAdaptiveRequest();
    const auto &head = layout.heads.front();
    auto main = mainWindowController();
    if (!main) {
        return {};
    }
    main->setReceivedDisplayHead(head);
    const auto received = receivedSize(*head, main);
    auto requested = received;
    // A size chosen by the user wins over the received one. With 1600 x 900 requested and 1920 x
    // 1080 received, the view is set to 1600 x 900 and the difference is just logged.
    if (fRequestedDisplayResolution && fRequestedDisplayResolution->size()) {
        requested = {fRequestedDisplayResolution->size()->width, fRequestedDisplayResolution->size()->height};
    }
    if (requested != received) {
        logger_.info([&] {
            return "Requested Resolution: " + layouttext::size(requested) +
                   " is not exactly the same as Received Resolution:" + layouttext::size(received) + " from protocol";
        });
    }
    // A failed resize is logged but does not undo the match; the controller is still returned.
    if (!main->updateStreamingViewSize(requested, adaptive)) {
        logger_.error([&] {
            return "updateStreamingViewSize to " + layouttext::size(requested) +
                   " failed for displayHead: " + headTypeName;
        });
    }
    return {main};
}

// Pairs heads and windows one to one, which is why it gives up at once when their numbers differ.
std::vector<std::shared_ptr<IStreamingWindowController>>
DisplayLayoutManager::updateReceivedDisplayLayoutForMultiScreens(const protocols::DisplayLayout &layout) {
    const bool adaptive = isAdaptiveRequest();
    // A working copy that shrinks with each match, so no window can be given two heads. The member
    // list itself is not changed.
    auto remaining = fWindowContollers;
    if (remaining.size() != layout.heads.size()) {
        logger_.error("Requested display heads does not match with received display heads");
        return {};
    }
    std::vector<std::shared_ptr<IStreamingWindowController>> result;
    std::string mapping;
    for (const auto &head : layout.heads) {
        auto controller = findController(*head, remaining);
        if (!controller) {
            continue;
        }
        controller->setReceivedDisplayHead(head);
        const auto size = receivedSize(*head, controller);
        if (!controller->updateStreamingViewSize(size, adaptive)) {
            logger_.error([&] {
                return "updateStreamingViewSize to " + layouttext::size(size) +
                       " failed for displayHead: " + headTypeName;
            });
        }
        result.push_back(controller);
        const auto id = controller->controllerId();
        std::erase_if(remaining, [&](const auto &c) { return c->controllerId() == id; });
        mapping += "Controller[" + controller->currentScreen().getName() + ", " +
                   layouttext::rect(controller->displayFrame()) + "] MATCHED with received DisplayLayoutHead[" +
                   head->name + "]: " + head->toString() + "\n";
    }
    logger_.info([&] { return "==> Display Layout matched following screen and display heads <<==\n" + mapping; });
    return result;
}

// Finds the best window for one head in three passes: same size and same x, then same x at any
// size, then the nearest position. The last pass succeeds whenever a controller is left, so null
// means that the list was empty.
std::shared_ptr<IStreamingWindowController> DisplayLayoutManager::findController(
    const protocols::DisplayHead &head, const std::vector<std::shared_ptr<IStreamingWindowController>> &controllers) {
    std::vector<ControllerHeadPair> pairs;
    for (const auto &controller : controllers) {
        auto controllerHead = controller->getRequestedDisplayHead();
        // The head a window asked for is the best guess at what comes back. A window that made no
        // request gets a head computed from its present state.
        if (!controllerHead) {
            controllerHead = createDisplayHead(controller).first;
        }
        pairs.push_back({controller, std::move(controllerHead)});
    }
    std::string heads = "[";
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        heads += (i ? ", " : "") + pairs[i].head->toString();
    }
    heads += "]";

    // Size alone is not enough to choose. With two 1920 x 1080 windows at x 0 and x 1920, both
    // land in this list, and the x comparison that follows picks the right one.
    std::vector<ControllerHeadPair> resolutionMatches;
    std::copy_if(pairs.begin(), pairs.end(), std::back_inserter(resolutionMatches), [&](const auto &pair) {
        return pair.head->width == head.width && pair.head->height == head.height;
    });
    const auto matchedText = [&](const ControllerHeadPair &pair, const char *separator, const char *rule) {
        return receivedHeadText(head) + " MATCHED with Controller[" + pair.controller->getScreenName() +
               "] with head[" + pair.head->name + separator + pair.head->toString() + rule + heads;
    };
    if (auto found = findControllerWithSameXAndFirstY(head, resolutionMatches)) {
        logger_.debug([&] { return matchedText(*found, "] : ", " with Resolution Match X. (ControllerHeads: "); });
        return found->controller;
    }
    if (auto found = findControllerWithSameXAndFirstY(head, pairs)) {
        logger_.debug(
            [&] { return matchedText(*found, "]: ", " with Match X and First Y. (ControllerHeads: ") + ")"; });
        return found->controller;
    }
    if (auto found = findControllerWithClosestXY(head, pairs)) {
        logger_.info(
            [&] { return matchedText(*found, "]: ", " with Closest Match X and First Y. (ControllerHeads: ") + ")"; });
        return found->controller;
    }
    logger_.error([&] {
        return receivedHeadText(head) + " did not MATCH with any Controllers. (ControllerHeads: " + heads + ")";
    });
    return nullptr;
}

// Compares x exactly but never compares y with the head; among equal x the smallest y wins. For
// windows stacked at x 0 with y 0 and 1080, the first head takes y 0, and once that window has
// left the remaining list, the next head takes 1080.
std::optional<DisplayLayoutManager::ControllerHeadPair> DisplayLayoutManager::findControllerWithSameXAndFirstY(
    const protocols::DisplayHead &head, const std::vector<ControllerHeadPair> &map) {
    std::vector<ControllerHeadPair> candidates;
    std::copy_if(map.begin(), map.end(), std::back_inserter(candidates), [&](const auto &pair) {
        return pair.head->x == head.x;
    });
    if (candidates.empty()) {
        return std::nullopt;
    }
    // The sort is stable, so windows with equal y keep their list order and the choice is
    // repeatable.
    std::stable_sort(
        candidates.begin(), candidates.end(), [](const auto &a, const auto &b) { return a.head->y < b.head->y; });
    return candidates.front();
}

// Picks the pair with the smallest sum of horizontal and vertical offsets. For a head at (1900,
// 10), a window at (0, 0) is 1910 away and one at (1920, 0) is 30 away, so the second is chosen.
std::optional<DisplayLayoutManager::ControllerHeadPair> DisplayLayoutManager::findControllerWithClosestXY(
    const protocols::DisplayHead &head, const std::vector<ControllerHeadPair> &map) {
    std::optional<ControllerHeadPair> best;
    std::optional<std::int64_t> minimumDistance;
    for (const auto &pair : map) {
        // Both sides are widened to 64 bits before subtracting, so the difference can go below
        // zero without wrapping.
        const std::int64_t distance =
            std::llabs(static_cast<std::int64_t>(pair.head->x) - static_cast<std::int64_t>(head.x)) +
            std::llabs(static_cast<std::int64_t>(pair.head->y) - static_cast<std::int64_t>(head.y));
        // The strict comparison keeps the earlier window when two are equally near.
        if (!minimumDistance || distance < *minimumDistance) {
            best = pair;
            minimumDistance = distance;
            logger_.debug([&] {
                return receivedHeadText(head) + " with minimumDistance: " + std::to_string(distance) +
                       " for (head: " + headTypeName + " selected.";
            });
        }
    }
    return best;
}

} // namespace viewer
