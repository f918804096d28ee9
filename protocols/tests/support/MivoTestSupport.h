#pragma once

#include "protocols/ProtcolStateChangeDelegate.h"
#include "protocols/ProtocolDisplayLayoutChangeDelegate.h"
#include "protocols/ProtocolEventNotification.h"
#include "protocols/ProtocolSessionMetricTracker.h"
#include "protocols/ProtocolStateChange.h"
#include "protocols/ProtocolStreamingWindow.h"

#include "platform/ui/FrameSurface.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Fakes of the viewer for the Mivo adapter's tests: streaming windows whose view is a real frame surface, so that a
// mapped head shows the frames the library decodes. Main thread only, unless a member says otherwise.
namespace protocols::testsupport {

class FakeMivoWindow final : public ProtocolStreamingWindow {
public:
    explicit FakeMivoWindow(std::string screenName, platform::ui::Point origin = {}, bool hasView = true)
        : screenName_(std::move(screenName)), origin_(origin),
          view_(hasView ? std::make_shared<platform::ui::FrameSurface>() : nullptr) {}

    std::shared_ptr<platform::ui::View> getStreamingView() const override { return view_; }
    std::string getScreenName() const override { return screenName_; }
    platform::ui::Point getScreenOrigin() const override { return origin_; }
    std::shared_ptr<DisplayHead> getRequestedDisplayHead() const override { return requested_; }
    void setRequestedDisplayHead(std::shared_ptr<DisplayHead> head) override { requested_ = std::move(head); }
    std::shared_ptr<DisplayHead> getReceivedDisplayHead() const override { return received_; }
    // Shows the head at its own size, as the viewer's window would.
    void setReceivedDisplayHead(std::shared_ptr<DisplayHead> head) override {
        received_ = std::move(head);
        if (received_ && view_) {
            view_->setFrame({{0, 0}, {double(received_->width), double(received_->height)}});
        }
    }
    void *getDisplayBufferPointer() const override { return nullptr; }
    void redrawStreamingView() override {}
    void setDisplayBufferFrame(const platform::ui::Rect &) override {}

    [[nodiscard]] const std::shared_ptr<platform::ui::FrameSurface> &surface() const { return view_; }

private:
    std::string screenName_;
    platform::ui::Point origin_;
    std::shared_ptr<platform::ui::FrameSurface> view_;
    std::shared_ptr<DisplayHead> requested_;
    std::shared_ptr<DisplayHead> received_;
};

// The viewer's layout side: answers the layout it is given, gives window i head i (but the window it is told to leave
// without one), answers its windows (the first one twice when told to, which the library refuses to map), records
// every call as a line.
class FakeMivoLayoutDelegate final : public ProtocolDisplayLayoutChangeDelegate {
public:
    void onDisplayChannelReady() override { record("channel ready"); }
    std::shared_ptr<DisplayLayoutPair> getDisplayLayoutPair(bool multiScreens) override {
        record(std::string("layout pair ") + (multiScreens ? "multi" : "single"));
        return layoutToRequest ? std::make_shared<DisplayLayoutPair>(layoutToRequest, scaling) : nullptr;
    }
    void onDisplayLayoutRequested() override { record("requested"); }
    std::vector<std::shared_ptr<ProtocolStreamingWindow>>
    onDisplayLayoutReceivedFromProtocol(const std::shared_ptr<DisplayLayout> &layout) override {
        record("received " + std::to_string(layout->heads.size()));
        received = layout;
        if (refuse) {
            return {};
        }
        for (std::size_t i = 0; i < windows.size(); ++i) {
            windows[i]->setReceivedDisplayHead(
                i != unassigned && i < layout->heads.size() ? layout->heads[i] : nullptr);
        }
        std::vector<std::shared_ptr<ProtocolStreamingWindow>> answer(windows.begin(), windows.end());
        if (twice) {
            answer.push_back(windows.front());
        }
        return answer;
    }
    void onReceivedDisplayLayoutUpdated(bool succeed) override {
        record(std::string("updated ") + (succeed ? "true" : "false"));
    }
    std::shared_ptr<DisplayLayout> getReceivedDisplayLayout() override { return received; }
    void setCursorImage(const std::shared_ptr<platform::ui::Image> &, int, int, int, int) override {}
    void setCursor(const std::shared_ptr<platform::ui::Cursor> &) override {}

    // Any thread.
    [[nodiscard]] std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    [[nodiscard]] std::size_t count(const std::string &call) const {
        std::size_t n = 0;
        for (const auto &c : calls()) {
            n += c == call ? 1 : 0;
        }
        return n;
    }

    std::shared_ptr<DisplayLayout> layoutToRequest;
    bool scaling = false;
    bool refuse = false;
    bool twice = false;
    std::size_t unassigned = static_cast<std::size_t>(-1);
    std::shared_ptr<DisplayLayout> received;
    std::vector<std::shared_ptr<FakeMivoWindow>> windows;

private:
    void record(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

// Every state change and event, from any thread; |onChange|, when set before the adapter reports, is called with
// each change after it is recorded, on the reporting thread.
class FakeMivoStateDelegate final : public ProtcolStateChangeDelegate {
public:
    void onProtocolStateChanged(const std::shared_ptr<ProtocolStateChange> &change) override {
        {
            std::lock_guard lock(mutex_);
            changes_.push_back(change);
        }
        if (onChange) {
            onChange(*change);
        }
    }
    void onProtocolEvent(const std::shared_ptr<ProtocolEventNotification> &event) override {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }

    [[nodiscard]] std::vector<std::shared_ptr<ProtocolStateChange>> changes() const {
        std::lock_guard lock(mutex_);
        return changes_;
    }
    [[nodiscard]] std::vector<std::shared_ptr<ProtocolEventNotification>> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    [[nodiscard]] std::vector<ProtocolState> states() const {
        std::vector<ProtocolState> out;
        for (const auto &c : changes()) {
            out.push_back(c->getNewState());
        }
        return out;
    }

    std::function<void(const ProtocolStateChange &)> onChange;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<ProtocolStateChange>> changes_;
    std::vector<std::shared_ptr<ProtocolEventNotification>> events_;
};

class FakeMivoMetricTracker final : public ProtocolSessionMetricTracker {
public:
    void setAdapter(const std::shared_ptr<ProtocolSessionMetricsAdapter> &) override {}
    void start() override { ++starts; }
    void stop() override { ++stops; }
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
};

} // namespace protocols::testsupport
