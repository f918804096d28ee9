#pragma once

#include "support/FakeViewerManager.h"

#include "protocols/Printer.h"

#include "platform/core/Error.h"
#include "platform/ui/Window.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace viewer::testsupport {

// A failure of the fake printer, with the text a test gives it.
class FakePrinterError final : public platform::core::Error {
public:
    explicit FakePrinterError(std::string text) : text_(std::move(text)) {}
    [[nodiscard]] std::string description() const override { return text_; }

private:
    std::string text_;
};

// A printer plug-in that answers from a script: each retrieval takes the next answer (a path, none, or a failure),
// each discard the next outcome (success or a failure). It records the calls by name and id. Any thread.
class ScriptedPrinter final : public protocols::Printer {
public:
    struct Answer {
        std::optional<std::string> path;
        std::optional<std::string> failure;
    };

    void scriptRetrieval(Answer answer) {
        std::lock_guard lock(mutex_);
        retrievals_.push_back(std::move(answer));
    }
    void scriptDiscard(std::optional<std::string> failure) {
        std::lock_guard lock(mutex_);
        discards_.push_back(std::move(failure));
    }
    [[nodiscard]] std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    void registerFilePrintedHandler() override { note("registerFilePrintedHandler"); }
    platform::async::Task<std::optional<std::string>> retrieveFile(std::string resourceId) override {
        note("retrieveFile " + resourceId);
        Answer answer;
        {
            std::lock_guard lock(mutex_);
            if (!retrievals_.empty()) {
                answer = retrievals_.front();
                retrievals_.pop_front();
            }
        }
        if (answer.failure) {
            throw FakePrinterError(*answer.failure);
        }
        co_return answer.path;
    }
    platform::async::Task<void> discardFile(std::string resourceId) override {
        note("discardFile " + resourceId);
        std::optional<std::string> failure;
        {
            std::lock_guard lock(mutex_);
            if (!discards_.empty()) {
                failure = discards_.front();
                discards_.pop_front();
            }
        }
        if (failure) {
            throw FakePrinterError(*failure);
        }
        co_return;
    }
    void stopRetrieveFile(const std::string &resourceId) override { note("stopRetrieveFile " + resourceId); }

private:
    void note(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

    mutable std::mutex mutex_;
    std::deque<Answer> retrievals_;
    std::deque<std::optional<std::string>> discards_;
    std::vector<std::string> calls_;
};

// A viewer manager for the notification windows: its printer and print permission, a streaming window, and what
// it was asked (toolbar refreshes, windows centred). Any thread for the printer queries; main thread otherwise.
class NotificationViewerManager : public FakeViewerManager {
public:
    std::shared_ptr<protocols::Printer> printer;
    std::atomic<bool> printingAllowed{true};
    std::atomic<int> toolbarRefreshes{0};
    std::shared_ptr<platform::ui::Window> streamingWindow;
    std::vector<std::shared_ptr<platform::ui::Window>> centred;

    std::shared_ptr<protocols::Printer> getPrinter() override { return printer; }
    bool getPrinterPermissions() override { return printingAllowed; }
    void refreshToolbarsOnMainThread() override { ++toolbarRefreshes; }
    std::shared_ptr<platform::ui::Window> getStreamingWindow() override { return streamingWindow; }
    void centerWindowOnStreamingWindow(const std::shared_ptr<platform::ui::Window> &window, bool) override {
        centred.push_back(window);
        window->makeKeyAndOrderFront();
    }
};

} // namespace viewer::testsupport
