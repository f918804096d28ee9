// The instance's regional settings: the user's choice saved, the supported ones fetched once the application is
// launched, and the persisted ones set on the instance.
#include "app/session/TarnikViewerOrchestrator.h"

#include "TarnikViewerOrchestratorTexts.h"

#include "app/interfaces/IQuorvelClientManager.h"

#include "services/IKalvorDataChannelService.h"
#include "services/ServiceError.h"

#include "platform/async/Spawn.h"
#include "platform/core/Error.h"

#include <exception>
#include <utility>

namespace app {

namespace dc = platform::datachannel;
using platform::async::Task;

namespace {

// Reduces each setting to its key, which is all the instance is sent. The values are matched by
// position, so locale, time zone and input method must stay in this order.
dc::SetRegionalSettingsRequest regionalSettingsRequest(const viewer::ViewerRegionalSettings &settings) {
    return dc::SetRegionalSettingsRequest{
        dc::RegionalSettings{settings.locale.key, settings.timezone.key, settings.inputMethod.key}};
}

// Whether the instance answered and took the request; else logged, as from |where|, as "<call>Response is nil" or
// "<success> is false: <its message>".
template <class Answer>
bool succeeded(
    platform::logging::Logger &logger,
    const std::optional<Answer> &answer,
    std::string_view call,
    std::string_view success,
    platform::logging::CallSite where = platform::logging::CallSite::current()) {
    // The answer must be tested before its success flag is read, as dereferencing an empty
    // optional is undefined.
    if (!answer) {
        logger.error(std::string(call) + "Response is nil", where);
        return false;
    }
    if (!answer->success) {
        logger.error(std::string(success) + " is false: " + orchestrator::optionalText(answer->errorMessage), where);
        return false;
    }
    return true;
}

} // namespace

// The strings are taken by value on purpose: a coroutine's frame then owns them, whereas
// references could dangle once it has been suspended and its caller has moved on. With no client
// manager it returns normally, so the pane sees no error.
Task<void> TarnikViewerOrchestrator::onSaveRegionalSettingsAsync(
    std::string locale, std::string timezone, std::string inputMethod) {
    logger.info("TarnikViewerOrchestrator received onSaveRegionalSettings event");
    auto cm = clientManager();
    if (!cm) {
        co_return;
    }
    // A change the instance did not take is the pane's to show (it puts its choices back and tells the user), so
    // it reaches the pane as an error once logged. One the instance took and the portal failed to store is in
    // effect all the same: logged only.
    std::string refusal;
    // Two kinds of failure are carried out of the try block: an exception here, and an answer that
    // is missing or negative as a text in refusal. At most one of them is set.
    std::exception_ptr failure;
    try {
        const viewer::ViewerRegionalSettings regional = cm->makeRegionalSettings(locale, timezone, inputMethod);
        auto request = _kalvorDataChannelService->setRegionalSettingsAsync(regionalSettingsRequest(regional));
        const auto answer = co_await std::move(request);
        if (!answer) {
            logger.error("setRegionalSettingsAsync: Response is nil");
            refusal = "the instance did not answer";
        } else if (!answer->success) {
            logger.error("setRegionalSettingsAsync Success is false: " + answer->errorMessage.value_or("(null)"));
            refusal = "the instance refused them: " + answer->errorMessage.value_or("no reason given");
        } else {
            logger.info("setRegionalSettingsAsync successful");
            // The inner try keeps a failure to store away from the outer handler, which would
            // record it as a failure of the change and have it thrown again below.
            try {
                auto persisting = cm->persistRegionalSettingsAsync(
                    viewer::ViewerRegionalSettings{regional.locale, regional.timezone, regional.inputMethod});
                co_await std::move(persisting);
            } catch (...) {
                logger.error(
                    "setRegionalSettingsAsync: call failed: " +
                    platform::core::describeFailure(std::current_exception()));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logger.error("setRegionalSettingsAsync: call failed: " + platform::core::describeFailure(failure));
        // The original exception is passed on unchanged, so the caller can still tell its type.
        std::rethrow_exception(failure);
    }
    // Thrown outside the try block, so the handler above does not catch it and log it a second
    // time. An answer refused with the text "bad key" gives "Regional settings not applied: the
    // instance refused them: bad key".
    if (!refusal.empty()) {
        throw services::ServiceError::validation(
            "TarnikViewerOrchestrator", "onSaveRegionalSettingsAsync", "Regional settings not applied: " + refusal);
    }
}

// Started by launchChosenApplication. It asks the instance what it supports, gives the answer to
// the manager and then starts setting the persisted choice. If the request fails or is refused,
// that last step is not taken.
Task<void> TarnikViewerOrchestrator::populateSupportedRegionalSettings() {
    auto cm = requiredClientManager();
    if (!cm) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        auto request =
            _kalvorDataChannelService->getSupportedRegionalSettingsAsync(dc::GetSupportedRegionalSettingsRequest{});
        const auto answer = co_await std::move(request);
        if (!succeeded(
                logger, answer, "getSupportedRegionalSettingsAsync: ", "getSupportedRegionalSettingsAsync Success")) {
            co_return;
        }
        logger.info("getSupportedRegionalSettingsAsync successful");
        // The manager gets the supported settings before the next step is spawned, since that step
        // reads the current settings from the same manager.
        cm->updateSupportedRegionalSettings(*answer);
        // Spawned and not awaited, so this coroutine can end at once. The next step catches and
        // logs its own request failures.
        platform::async::spawn(
            orchestrator::sharedPool(),
            [self = shared_from_this()] { return self->setPersistedRegionalSettingsOnInstance(); },
            logger);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logger.error("getSupportedRegionalSettingsAsync: call failed: " + platform::core::describeFailure(failure));
    }
}

// The last step of the chain. Unlike onSaveRegionalSettingsAsync, it has no pane waiting for the
// outcome, so a failed request ends in the log and is not thrown.
Task<void> TarnikViewerOrchestrator::setPersistedRegionalSettingsOnInstance() {
    auto cm = requiredClientManager();
    if (!cm) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        const viewer::ViewerRegionalSettings current = cm->getCurrentRegionalSettings();
        auto request = _kalvorDataChannelService->setRegionalSettingsAsync(regionalSettingsRequest(current));
        const auto answer = co_await std::move(request);
        if (!succeeded(logger, answer, "setPersistedRegionalSettings: ", "setPersistedRegionalSettings: Success")) {
            co_return;
        }
        logger.info("setPersistedRegionalSettings successful");
        // The effective settings are taken from the instance's answer and not from the request, so
        // the manager records what the instance reports.
        cm->setEffectiveRegionalSettingsToCurrentRegionalSettings(answer->regionalSettings);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logger.error(
            "setPersistedRegionalSettingsOnInstanceAsync: call failed: " + platform::core::describeFailure(failure));
    }
}

// Answers from what the manager holds and sends no request to the instance. Without a manager the
// viewer gets empty metadata.
viewer::ViewerRegionalSettingsMetadata TarnikViewerOrchestrator::onGetSupportedRegionalSettings() {
    logger.debug("TarnikViewerOrchestrator onGetSupportedRegionalSettings called");
    auto cm = clientManager();
    return cm ? cm->getSupportedRegionalSettings() : viewer::ViewerRegionalSettingsMetadata{};
}

// Here a missing manager gives nullopt, so the viewer can tell the absence of settings from
// settings that are present.
std::optional<viewer::ViewerRegionalSettings> TarnikViewerOrchestrator::onGetCurrentRegionalSettings() {
    logger.debug("TarnikViewerOrchestrator onGetCurrentRegionalSettings called");
    auto cm = clientManager();
    if (!cm) {
        return std::nullopt;
    }
    return cm->getCurrentRegionalSettings();
}

} // namespace app
