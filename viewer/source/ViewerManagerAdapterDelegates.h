#pragma once

#include "viewer/ViewerManager.h"

#include <atomic>
#include <memory>

namespace viewer {

// What an adapter reports through: it passes every report on to the viewer until the adapter is replaced, and
// nothing after. Adapters hold their delegates weakly; the viewer holds the current one.
class ViewerManager::AdapterDelegates final : public protocols::ProtcolStateChangeDelegate,
                                              public protocols::ProtocolAVStateChangeDelegate,
                                              public protocols::ProtocolCustomChannelDelegate,
                                              public protocols::ProtocolDisplayLayoutChangeDelegate,
                                              public protocols::ProtocolEventHandlersSetupDelegate,
                                              public protocols::ProtocolKeyboardShortcutDelegate,
                                              public protocols::ProtocolNotificationHandlerDelegate {
public:
    explicit AdapterDelegates(std::weak_ptr<ViewerManager> viewer) : viewer_(std::move(viewer)) {}

    void revoke() { revoked_.store(true); }

    void onProtocolStateChanged(const std::shared_ptr<protocols::ProtocolStateChange> &change) override {
        if (auto v = target()) {
            v->onProtocolStateChanged(change);
        }
    }
    void onProtocolEvent(const std::shared_ptr<protocols::ProtocolEventNotification> &event) override {
        if (auto v = target()) {
            v->onProtocolEvent(event);
        }
    }
    void onAudioStateChange(const std::shared_ptr<protocols::ProtocolAVStateChange> &change) override {
        if (auto v = target()) {
            v->onAudioStateChange(change);
        }
    }
    void onWebcamStateChange(
        const std::string &name, const std::shared_ptr<protocols::ProtocolAVStateChange> &change) override {
        if (auto v = target()) {
            v->onWebcamStateChange(name, change);
        }
    }
    bool isMicrophoneEnabledByDefault() override {
        auto v = target();
        return v && v->isMicrophoneEnabledByDefault();
    }
    std::optional<std::string> getLastActiveWebcamName() override {
        auto v = target();
        return v ? v->getLastActiveWebcamName() : std::nullopt;
    }
    void onCustomChannelOpened(const std::string &channelNamespace, const std::string &name) override {
        if (auto v = target()) {
            v->onCustomChannelOpened(channelNamespace, name);
        }
    }
    void onCustomChannelClosed(const std::string &channelNamespace, const std::string &name) override {
        if (auto v = target()) {
            v->onCustomChannelClosed(channelNamespace, name);
        }
    }
    void onReceivedCustomChannelMessage(
        const std::string &channelNamespace,
        const std::string &name,
        const std::vector<std::uint8_t> &message) override {
        if (auto v = target()) {
            v->onReceivedCustomChannelMessage(channelNamespace, name, message);
        }
    }
    void onDisplayChannelReady() override {
        if (auto v = target()) {
            v->onDisplayChannelReady();
        }
    }
    std::shared_ptr<protocols::DisplayLayoutPair> getDisplayLayoutPair(bool multiScreens) override {
        auto v = target();
        return v ? v->getDisplayLayoutPair(multiScreens) : nullptr;
    }
    void onDisplayLayoutRequested() override {
        if (auto v = target()) {
            v->onDisplayLayoutRequested();
        }
    }
    std::vector<std::shared_ptr<protocols::ProtocolStreamingWindow>>
    onDisplayLayoutReceivedFromProtocol(const std::shared_ptr<protocols::DisplayLayout> &layout) override {
        auto v = target();
        return v ? v->onDisplayLayoutReceivedFromProtocol(layout)
                 : std::vector<std::shared_ptr<protocols::ProtocolStreamingWindow>>{};
    }
    void onReceivedDisplayLayoutUpdated(bool succeed) override {
        if (auto v = target()) {
            v->onReceivedDisplayLayoutUpdated(succeed);
        }
    }
    std::shared_ptr<protocols::DisplayLayout> getReceivedDisplayLayout() override {
        auto v = target();
        return v ? v->getReceivedDisplayLayout() : nullptr;
    }
    void setCursorImage(
        const std::shared_ptr<platform::ui::Image> &image, int width, int height, int hotSpotX, int hotSpotY) override {
        if (auto v = target()) {
            v->setCursorImage(image, width, height, hotSpotX, hotSpotY);
        }
    }
    void setCursor(const std::shared_ptr<platform::ui::Cursor> &cursor) override {
        if (auto v = target()) {
            v->setCursor(cursor);
        }
    }
    void onSetupEventHandlers(const std::shared_ptr<protocols::IMacOSKeyboardEventHandler> &handler) override {
        if (auto v = target()) {
            v->onSetupEventHandlers(handler);
        }
    }
    bool isControlClickAsRightClickEnabled() const override {
        auto v = target();
        return v && v->isControlClickAsRightClickEnabled();
    }
    void onControlAltShiftAndKeyShortcut(const std::string &key) override {
        if (auto v = target()) {
            v->onControlAltShiftAndKeyShortcut(key);
        }
    }
    void onControlAltAndKeyShortcut(const std::string &key) override {
        if (auto v = target()) {
            v->onControlAltAndKeyShortcut(key);
        }
    }
    void onControlShiftAndKeyShortcut(const std::string &key) override {
        if (auto v = target()) {
            v->onControlShiftAndKeyShortcut(key);
        }
    }
    void onShiftAltAndKeyShortcut(const std::string &key) override {
        if (auto v = target()) {
            v->onShiftAltAndKeyShortcut(key);
        }
    }
    void onHandleIdleWarningNotification(std::optional<std::chrono::system_clock::time_point> disconnectAt) override {
        if (auto v = target()) {
            v->onHandleIdleWarningNotification(disconnectAt);
        }
    }
    void onHandlePrintJobNotification(const std::string &resourceId) override {
        if (auto v = target()) {
            v->onHandlePrintJobNotification(resourceId);
        }
    }

private:
    [[nodiscard]] std::shared_ptr<ViewerManager> target() const { return revoked_.load() ? nullptr : viewer_.lock(); }

    std::weak_ptr<ViewerManager> viewer_;
    std::atomic<bool> revoked_{false};
};

} // namespace viewer
