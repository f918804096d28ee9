#pragma once

#include "app/interfaces/ISessionTimeManager.h"

#include "platform/async/Clock.h"
#include "platform/logging/Logger.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace app {

class CurrentUserContext;

// Reminds the client manager 300 s before the session's end, from the user context's remaining seconds: a
// session with 5 s or less left is stopped with an alert (and reminded), one with less than 300 s is reminded at
// once, a longer one by a one-shot timer on the main thread. A new configuration cancels a reminder still pending.
// configure may be called from any thread (its delegate calls run there); the timer's reminder runs on the main
// thread.
class SessionTimeManager final : public ISessionTimeManager, public std::enable_shared_from_this<SessionTimeManager> {
public:
    SessionTimeManager(
        platform::logging::Logger logger,
        std::shared_ptr<CurrentUserContext> currentUserContext,
        platform::async::Clock &clock = platform::async::Clock::system());
    ~SessionTimeManager() override;
    SessionTimeManager(const SessionTimeManager &) = delete;
    SessionTimeManager &operator=(const SessionTimeManager &) = delete;

    void configure(std::shared_ptr<ISessionTimeDelegate> sessionTimeDelegate) override;
    void startSessionRemainingTimer(int sessionRemainingSeconds) override;
    // The reminder: the delegate's about-to-end alert with the seconds kept (300 after the timer).
    void showSessionAboutToEndNotification();

    static constexpr int sessionEndReminderSeconds = 300;
    static constexpr int sessionMinimumLengthSeconds = 5;

private:
    void cancelTimerLocked();

    platform::logging::Logger logger_;
    std::shared_ptr<CurrentUserContext> currentUserContext_;
    platform::async::Clock &clock_;
    std::mutex mutex_;
    std::optional<platform::async::Clock::TimerId> sessionRemainingTimer_;
    std::uint64_t timerGeneration_ = 0;
    std::optional<std::int64_t> sessionRemainingSeconds_;
    std::shared_ptr<ISessionTimeDelegate> sessionTimeDelegate_;
};

} // namespace app
