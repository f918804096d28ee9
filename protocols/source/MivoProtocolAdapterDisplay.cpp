// MivoProtocolAdapter: the displays, their layouts and the display mode.

#include "protocols/MivoProtocolAdapter.h"

#include "protocols/MivoConversions.h"
#include "protocols/ProtocolAdapterError.h"

#include "MivoAdapterText.h"

#include "platform/async/MainThread.h"
#include "platform/mivo/Display.h"
#include "platform/ui/FrameSurface.h"

namespace protocols {

using namespace mivotext;
using platform::mivo::Client;
using platform::mivo::MivoError;

void MivoProtocolAdapter::setupDisplayHandlers(const std::shared_ptr<platform::mivo::Client> &client) {
    std::weak_ptr<MivoProtocolAdapter> weak = weak_from_this();
    std::weak_ptr<Client> weakClient = client;
    auto layoutToken =
        client->display().layout().observe([weak, weakClient](
                                               const std::optional<platform::mivo::DisplayLayout> &,
                                               const std::optional<platform::mivo::DisplayLayout> &newValue) {
            platform::async::executeOnMainThread([weak, weakClient, newValue] {
                auto self = weak.lock();
                if (!self) {
                    return;
                }
                // A replaced client's layout would be mapped onto the current client's display.
                if (!self->isSessionClient(weakClient)) {
                    QLOG_INFO(self->logger_, "Layout change of a replaced Mivo client ignored");
                    return;
                }
                QLOG_INFO(self->logger_, "mivoClient layout changed called");
                self->onDisplayLayoutChanged(newValue);
            });
        });
    auto statusToken = client->display().displayStatus().observe(
        [weak, weakClient](platform::mivo::StreamingStatus, platform::mivo::StreamingStatus) {
            platform::async::executeOnMainThread([weak, weakClient] {
                auto self = weak.lock();
                auto observed = weakClient.lock();
                if (self && observed && self->isSessionClient(weakClient)) {
                    self->onDisplayStatusChanged(observed);
                }
            });
        });
    platform::async::ObservationToken previousLayout;
    platform::async::ObservationToken previousStatus;
    {
        std::lock_guard lock(mutex_);
        previousLayout = std::exchange(displayLayoutObservation_, std::move(layoutToken));
        previousStatus = std::exchange(displayStatusObservation_, std::move(statusToken));
        observing_ = true;
    }
}

void MivoProtocolAdapter::onDisplayStatusChanged(const std::shared_ptr<platform::mivo::Client> &client) {
    QLOG_INFO(logger_, "mivoClient display status changed called");
    if (client->display().displayStatus().value() == platform::mivo::StreamingStatus::active) {
        QLOG_INFO(logger_, "mivoClient display Status changed to ACTIVE");
    }
}

// -- keyboard shortcuts ------------------------------------------------------------------------------------------

void MivoProtocolAdapter::requestNewLayout(bool multiScreens) {
    auto client = mivoClient();
    if (!client) {
        QLOG_DEBUG(logger_, "requestNewLayout cannot be made since MIVO Client is nil");
        return;
    }
    const ProtocolState current = state();
    if (current == ProtocolState::disconnecting || current == ProtocolState::disconnected) {
        QLOG_WARNING(
            logger_,
            "requestNewLayout cannot be sent since protocol state: " + std::string(description(current)) +
                " is invalid");
        return;
    }
    auto delegate = displayLayoutChangeDelegate_.lock();
    auto pair = delegate ? delegate->getDisplayLayoutPair(multiScreens) : nullptr;
    if (!pair || !pair->displayLayout) {
        throw ProtocolAdapterError::requestToplogyFailed(
            "requestNewLayout cannot be made since returned screens displayLayot is nil");
    }
    if (pair->displayLayout->heads.empty()) {
        throw ProtocolAdapterError::requestToplogyFailed("List of display heads is empty");
    }
    client->display().setImageScaling(pair->displayScaling ? 1 : 0);
    std::weak_ptr<MivoProtocolAdapter> weak = weak_from_this();
    platform::async::executeOnMainThread([weak, client, layout = pair->displayLayout] {
        if (auto self = weak.lock()) {
            self->sendRequestNewLayout(client->display(), *layout);
        }
    });
    delegate->onDisplayLayoutRequested();
}

void MivoProtocolAdapter::sendRequestNewLayout(platform::mivo::Display &display, const DisplayLayout &newLayout) {
    auto converted = toMivoCocoaDisplayLayout(newLayout);
    if (!converted) {
        QLOG_ERROR(logger_, "sendRequestNewLayout failed since converting displayLayout to MIVO displayLayout failed");
        return;
    }
    const std::string text = toString(*converted);
    QLOG_DEBUG(logger_, "*** MIVO Requested Layout: " + text + " ***");
    (void)display.requestLayout(*converted);
    const int scaling = display.imageScaling();
    const char *scalingName = scaling == 0 ? "NOSCALING" : scaling == 1 ? "SCALING" : "UNKNOWN";
    QLOG_INFO(
        logger_,
        "==> MIVO Protocol Layout Requested (protocol state = " + std::string(description(state())) +
            ", display.imageScaling = " + scalingName + ") <==\n" + text);
}

bool MivoProtocolAdapter::isInHighDpiMode() {
    auto client = mivoClient();
    return client && state() == ProtocolState::streaming && client->display().imageScaling() == 1;
}

std::optional<platform::ui::Size> MivoProtocolAdapter::getMaxDisplayResolution() {
    auto client = mivoClient();
    if (!client) {
        return std::nullopt;
    }
    const auto caps = client->display().caps();
    if (caps.max_head_width != 0 && caps.max_head_height != 0) {
        return platform::ui::Size{static_cast<double>(caps.max_head_width), static_cast<double>(caps.max_head_height)};
    }
    QLOG_INFO(
        logger_,
        "The max caps width " + std::to_string(caps.max_head_width) + " or height " +
            std::to_string(caps.max_head_height) + " from mivo has zero value, returning nil for max size.");
    return std::nullopt;
}

std::optional<std::uint32_t> MivoProtocolAdapter::getMaxHeads() {
    auto client = mivoClient();
    if (!client) {
        return std::nullopt;
    }
    return client->display().caps().max_heads;
}

bool MivoProtocolAdapter::setDisplayMode(bool bestQuality) {
    auto client = mivoClient();
    if (!client) {
        QLOG_ERROR(logger_, "MivoClient is nil");
        return false;
    }
    client->display().setStreamingMode(bestQuality ? 1 : 0);
    return true;
}

std::optional<bool> MivoProtocolAdapter::isDisplayModeBestQuality() {
    auto client = mivoClient();
    if (client && state() == ProtocolState::streaming) {
        return client->display().streamingMode() == 1;
    }
    QLOG_ERROR(logger_, "MivoClient is nil");
    return std::nullopt;
}

// -- received layouts and mapping --------------------------------------------------------------------------------

void MivoProtocolAdapter::onDisplayLayoutChanged(const std::optional<platform::mivo::DisplayLayout> &newLayout) {
    const ProtocolState current = state();
    if (current == ProtocolState::disconnecting || current == ProtocolState::disconnected) {
        QLOG_INFO(logger_, "Layout changed callback when protocol status is disconnected");
        return;
    }
    if (!newLayout) {
        QLOG_WARNING(logger_, "MIVO client layout change called, but layout is nil");
        return;
    }
    QLOG_DEBUG(logger_, "*** MIVO Received Layout : " + toString(*newLayout));
    if (newLayout->heads().empty()) {
        QLOG_INFO(logger_, "MIVO client layout changed while layout heads count is zero");
        return;
    }
    std::weak_ptr<MivoProtocolAdapter> weak = weak_from_this();
    platform::async::executeOnMainThread([weak, layout = *newLayout] {
        if (auto self = weak.lock()) {
            self->onDisplayLayoutReceived(layout);
        }
    });
}

MivoProtocolAdapter::DisplayMappingExtraction
MivoProtocolAdapter::extractDisplayMapping(const std::vector<std::shared_ptr<ProtocolStreamingWindow>> &windows) {
    std::vector<platform::mivo::DisplayMapping> mappings;
    std::string mappingText;
    std::uint32_t k = 0;
    for (const auto &window : windows) {
        if (!window) {
            continue;
        }
        auto head = window->getReceivedDisplayHead();
        const std::string screenName = window->getScreenName();
        if (!head) {
            QLOG_ERROR(
                logger_,
                "Controller[" + screenName + "] displayHead is not assigned after onDisplayLayoutReceivedFromProtocol");
            continue;
        }
        const auto origin = window->getScreenOrigin();
        auto surface = std::dynamic_pointer_cast<platform::ui::FrameSurface>(window->getStreamingView());
        if (!surface) {
            QLOG_ERROR(
                logger_,
                "Controller [" + screenName + "] StreamingView is null after onDisplayLayoutReceivedFromProtocol");
            continue;
        }
        // The window shows the head it was assigned, wherever it stands in the list: a skipped window before it
        // must not shift it onto its neighbour's head.
        const auto headIndex = head->receivedIndex >= 0 ? static_cast<std::uint32_t>(head->receivedIndex) : k;
        mappings.push_back({surface, headIndex});
        const auto width = static_cast<std::uint32_t>(surface->frame().size.width);
        const auto height = static_cast<std::uint32_t>(surface->frame().size.height);
        if (k > 0) {
            mappingText += ",\n";
        }
        mappingText += "\thead[" + std::to_string(headIndex) + "] {name: " + head->name +
                       ", props: " + head->toString() + "} is MAPPED to taregetController[" + std::to_string(k) +
                       "] { screenName: " + screenName + ", screenOrigin: (" + decimal(origin.x) + ", " +
                       decimal(origin.y) + "),  width: " + std::to_string(width) +
                       ", height: " + std::to_string(height) + " }";
        ++k;
    }
    return {std::move(mappings), std::move(mappingText)};
}

void MivoProtocolAdapter::onDisplayLayoutReceived(const platform::mivo::DisplayLayout &layout) {
    auto displayLayout = toDisplayLayout(layout);
    auto delegate = displayLayoutChangeDelegate_.lock();
    if (!delegate) {
        return;
    }
    auto windows = delegate->onDisplayLayoutReceivedFromProtocol(displayLayout);
    if (windows.empty()) {
        QLOG_WARNING(logger_, "onDisplayLayoutReceivedFromProtocol failed");
        delegate->onReceivedDisplayLayoutUpdated(false);
        return;
    }
    auto client = mivoClient();
    if (!client) {
        QLOG_WARNING(logger_, "MivoClient is nil when onDisplayLayoutChanged called");
        delegate->onReceivedDisplayLayoutUpdated(false);
        return;
    }
    auto [mappings, mappingText] = extractDisplayMapping(windows);
    QLOG_INFO(
        logger_,
        "==> MIVO Protocol Layout Received (protocol state = " + std::string(description(state())) +
            " <==\nDisplayLayout:\n" + toString(layout) + "\nContentViewMapping:\n" + mappingText);
    if (auto error = client->display().map(mappings)) {
        delegate->onReceivedDisplayLayoutUpdated(false);
        QLOG_ERROR(logger_, "Unable to map layout displays: " + error->description());
        return;
    }
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        first = !std::exchange(isFirstDisplayLayoutUpdateReceived_, true);
    }
    if (first) {
        onDisplayChannelReady();
    }
    delegate->onReceivedDisplayLayoutUpdated(true);
}

void MivoProtocolAdapter::onDisplayChannelReady() {
    QLOG_DEBUG(logger_, "onDisplayChannelReady called.");
    auto client = mivoClient();
    if (!client) {
        QLOG_WARNING(logger_, "Could not set protocol state to Streaming as mivoClient is nil.");
    } else {
        QLOG_INFO(logger_, "Protocol state is set to Streaming");
        protocolStateMachine_->setState(
            ProtocolState::streaming,
            transportTypeName(client),
            isFallbackConnection(),
            static_cast<int>(retriesBeforeFallback()));
    }
    if (auto delegate = displayLayoutChangeDelegate_.lock()) {
        delegate->onDisplayChannelReady();
    }
}

// -- key modes and relative mouse ---------------------------------------------------------------------------------

} // namespace protocols
