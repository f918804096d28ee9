/*
 * Warns the user before a session runs out. configure stores the delegate, reads the remaining
 * seconds from the user context and then asks for a stop and shows the reminder, shows the
 * reminder alone, or arms a timer for it. The timer callback moves to the main thread and ends in
 * the same notification method as the direct path. mutex_ covers the delegate, the timer, its
 * generation and the stored seconds, and is not held while the delegate is called. The timer
 * refers to the object weakly, so a shared_ptr has to own it.
 */
#include "app/session/SessionTimeManager.h"

#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/ISessionTimeDelegate.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/interfaces/TranslationMessages.h"

#include "platform/async/MainThread.h"

#include <chrono>

namespace app {

namespace {
constexpr const char *kTooShort = "Session remaining time is less than the required minimal session length";
}

SessionTimeManager::SessionTimeManager(
    platform::logging::Logger logger,
    std::shared_ptr<CurrentUserContext> currentUserContext,
    platform::async::Clock &clock)
    : logger_(std::move(logger)), currentUserContext_(std::move(currentUserContext)), clock_(clock) {}

SessionTimeManager::~SessionTimeManager() {
    std::lock_guard lock(mutex_);
    cancelTimerLocked();
}

// Expects mutex_ to be held. The generation goes up even with no timer set, because a callback
// already handed to the main thread is beyond the clock's cancel; it finds a different number and
// returns.
void SessionTimeManager::cancelTimerLocked() {
    if (sessionRemainingTimer_) {
        (void)clock_.cancel(*sessionRemainingTimer_);
        sessionRemainingTimer_.reset();
    }
    ++timerGeneration_;
}

void SessionTimeManager::configure(std::shared_ptr<ISessionTimeDelegate> sessionTimeDelegate) {
    {
        std::lock_guard lock(mutex_);
        sessionTimeDelegate_ = sessionTimeDelegate;
    }
    auto remaining = currentUserContext_->sessionRemainingSeconds();
    if (!remaining) {
        QLOG_ERROR(logger_, "sessionRemainingSeconds not available in the currentUserContext");
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // The reminder of an earlier session never reaches this one.
        cancelTimerLocked();
        sessionRemainingSeconds_ = *remaining;
    }
    // From here on mutex_ is free, since the methods called below lock it themselves.
    std::int64_t seconds = *remaining;
    if (seconds <= sessionMinimumLengthSeconds) {
        QLOG_ERROR(logger_, kTooShort);
        if (sessionTimeDelegate) {
            sessionTimeDelegate->stopStreamingWithAlert(kTooShort, true);
        }
        showSessionAboutToEndNotification();
    } else if (seconds < sessionEndReminderSeconds) {
        showSessionAboutToEndNotification();
    } else {
        // The timer takes an int: a remaining time of 3000000000 becomes 2147483647 instead of
        // wrapping.
        startSessionRemainingTimer(static_cast<int>(std::min<std::int64_t>(seconds, INT32_MAX)));
    }
}

void SessionTimeManager::startSessionRemainingTimer(int sessionRemainingSeconds) {
    QLOG_INFO(
        logger_,
        "Entered the session with " + std::to_string(sessionRemainingSeconds) +
            " seconds remaining, timer started and will send out a reminder when there's " +
            std::to_string(sessionEndReminderSeconds) + " seconds left");
    std::lock_guard lock(mutex_);
    // The reminder shows this stored value, so it is set to what will be left when the timer
    // fires, not to what is left now.
    sessionRemainingSeconds_ = sessionEndReminderSeconds;
    cancelTimerLocked();
    // Read after the cancel, which raises the counter; a number read before it would be outdated
    // at once and the new reminder would drop itself.
    std::uint64_t generation = timerGeneration_;
    std::weak_ptr<SessionTimeManager> weak = weak_from_this();
    // With a reminder threshold of 600, say, 3600 seconds left give a delay of 3000.
    auto delay = std::chrono::seconds(std::max(0, sessionRemainingSeconds - sessionEndReminderSeconds));
    sessionRemainingTimer_ = clock_.scheduleAfter(delay, [weak, generation] {
        platform::async::executeOnMainThread([weak, generation] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            {
                std::lock_guard lock(self->mutex_);
                if (self->timerGeneration_ != generation) {
                    return; // cancelled after it became due
                }
            }
            self->showSessionAboutToEndNotification();
        });
    });
}

void SessionTimeManager::showSessionAboutToEndNotification() {
    auto contextSeconds = currentUserContext_->sessionRemainingSeconds();
    QLOG_INFO(
        logger_,
        "Session remaining time is " + (contextSeconds ? std::to_string(*contextSeconds) : std::string("nil")));
    std::string title = TranslationLabels::localizedString("SessionEndAlertTitle", "SessionEndAlertTitle");
    std::string message =
        TranslationMessages::localizedString("SessionAboutToEndAlertMessage", "SessionAboutToEndAlertMessage");
    // Copied under the lock and called outside it, so a delegate that calls back into this object
    // does not meet a held mutex_.
    std::shared_ptr<ISessionTimeDelegate> delegate;
    std::int64_t seconds = 0;
    {
        std::lock_guard lock(mutex_);
        delegate = sessionTimeDelegate_;
        seconds = sessionRemainingSeconds_.value_or(0);
    }
    if (delegate) {
        delegate->showSessionAboutToEndAlert(
            title, message, static_cast<int>(std::clamp<std::int64_t>(seconds, INT32_MIN, INT32_MAX)));
    }
    QLOG_DEBUG(logger_, "Session about to end notification sent");
    std::lock_guard lock(mutex_);
    sessionRemainingTimer_.reset();
}

} // namespace app
