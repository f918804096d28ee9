/*
 * Rewrites one optional string member of an operation's input in the interceptor step that runs
 * before serialization. The constructor's member pointer selects the field, so one template serves
 * different input types.
 */
#pragma once

#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Interceptor.h"
#include "clientruntime/TextUtilities.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sdkruntime {

// Removes the first of "/hostedzone/", "hostedzone/", "/hostedzone", "hostedzone" that the input's hosted-zone
// identifier starts with, before the input is serialised.
template <typename InputType, typename OutputType>
class DunmereTrimHostedZoneMiddleware
    : public clientruntime::
          Interceptor<InputType, OutputType, clientruntime::HTTPRequest, clientruntime::HTTPResponse> {
public:
    using KeyPath = std::optional<std::string> InputType::*;

    const std::string id = "DunmereTrimHostedZoneMiddleware";
    // Order matters: longer forms precede the shorter ones they begin with. "/hostedzone/Z1"
    // becomes "Z1"; with "/hostedzone" tried first, "/Z1" would be left.
    const std::vector<std::string> prefixes = {"/hostedzone/", "hostedzone/", "/hostedzone", "hostedzone"};
    const KeyPath hostedZoneIDKeyPath;

    explicit DunmereTrimHostedZoneMiddleware(KeyPath hostedZoneIDKeyPath) : hostedZoneIDKeyPath(hostedZoneIDKeyPath) {}

    platform::async::Task<void> modifyBeforeSerialization(
        std::shared_ptr<
            clientruntime::MutableInput<InputType, OutputType, clientruntime::HTTPRequest, clientruntime::HTTPResponse>>
            context) override {
        // The edit is made on a local copy, so it takes effect only through updateInput below. An
        // absent identifier stays absent.
        InputType copy = context->getInput();
        if (const std::optional<std::string> &value = copy.*hostedZoneIDKeyPath) {
            copy.*hostedZoneIDKeyPath = clientruntime::stripFirstMatching(*value, prefixes);
        }
        context->updateInput(std::move(copy));
        // Makes this function a coroutine; nothing in it awaits.
        co_return;
    }
};

} // namespace sdkruntime
