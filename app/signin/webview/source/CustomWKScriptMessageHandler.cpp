/*
 * Turns a message posted by a page into a call of a registered action. userContentController takes
 * it through a row of checks, from the sender to the version, and the first that fails logs and
 * drops it. What passes goes to callAction, which looks the action up by name and hands it the
 * payload. An action that takes only text is served by the default invokeActionWithPayload, which
 * writes the parsed payload back to JSON.
 */
#include "app/signin/webview/CustomWKScriptMessageHandler.h"

#include "app/signin/webview/IJavaScriptInvocation.h"
#include "platform/foundation/UrlExtensions.h"

#include "platform/foundation/JsonCoding.h"

namespace app {

using platform::foundation::Value;

CustomWKScriptMessageHandler::CustomWKScriptMessageHandler(platform::logging::Logger logger)
    : logger(std::move(logger)) {}

// The check itself is tested first because calling an empty std::function throws. Asking about
// both origins refuses an accepted page framed by a foreign one as well as a foreign frame inside
// an accepted page.
bool CustomWKScriptMessageHandler::isAcceptedSender(const platform::web::ScriptMessage &message) const {
    return senderCheck_ && senderCheck_(message.frameOrigin) && senderCheck_(message.mainFrameOrigin);
}

void CustomWKScriptMessageHandler::userContentController(const platform::web::ScriptMessage &message) {
    logger.debug("Javascript message received name: " + message.name);
    if (!isAcceptedSender(message)) {
        // Only the portal's own pages drive the client; any other page, or a frame of another site inside the
        // portal, is not listened to.
        logger.warning(
            "Javascript message dropped: its sender " + platform::foundation::maskedUrl(message.frameOrigin) +
            (message.isMainFrame
                 ? " (main frame)"
                 : " (in a frame of " + platform::foundation::maskedUrl(message.mainFrameOrigin) + ")") +
            " is not a portal page");
        return;
    }
    Value body;
    try {
        body = platform::foundation::readJson(message.bodyJson);
    } catch (const std::exception &error) {
        logger.error(std::string("Javascript callback message is not JSON: ") + error.what());
        return;
    }
    if (body.ifObject() == nullptr) {
        logger.error("Javascript callback message is not an object");
        return;
    }
    std::string name;
    // A missing name and one that is not a string both leave the text empty, so the test below
    // drops them too.
    if (const Value *n = body.find("name"); n != nullptr && n->ifString() != nullptr) {
        name = *n->ifString();
    }
    if (name.empty()) {
        logger.error("Javascript callback action name is empty");
        return;
    }
    std::int64_t version = 0;
    // An absent or null version counts as 0, while {"version": "2"} is dropped because a string is
    // not converted.
    if (const Value *v = body.find("version"); v != nullptr && !v->isNull()) {
        if (v->ifInteger() == nullptr) {
            logger.error("Javascript callback action version is not an integer");
            return;
        }
        version = *v->ifInteger();
    }
    // The pointer leads into body, so it is valid only until this call returns; an action that
    // needs the payload later must copy it.
    callAction(name, version, body.find("payload"));
}

void IJavaScriptInvocation::invokeActionWithPayload(
    const std::string &name, std::int64_t version, const platform::foundation::Value *payload) {
    // Stays empty when the message has no payload, and also when writing it fails.
    std::string text;
    if (payload != nullptr) {
        try {
            text = platform::foundation::writeJson(*payload);
        } catch (const std::exception &) {
            // Text the parser read is UTF-8 and its numbers finite: it is always written back.
        }
    }
    invokeAction(name, version, text);
}

void CustomWKScriptMessageHandler::registerAction(
    const std::string &name, std::shared_ptr<IJavaScriptInvocation> action) {
    if (actions_.contains(name)) {
        logger.warning("Javascript action with name: " + name + " already registered!");
    }
    actions_[name] = std::move(action);
}

std::shared_ptr<IJavaScriptInvocation>
CustomWKScriptMessageHandler::actionFor(const std::string &name, std::int64_t version) const {
    auto found = actions_.find(name);
    if (found == actions_.end()) {
        logger.warning("Javascript action with name: " + name + " not found");
        return nullptr;
    }
    logger.debug("Calling javascript action with name: " + name + ", version: " + std::to_string(version));
    return found->second; // held: the action may register another under its name
}

// Neither overload asks senderCheck_; for a page's message that has happened in
// userContentController before the call.
void CustomWKScriptMessageHandler::callAction(
    const std::string &name, std::int64_t version, const std::string &payload) {
    if (auto action = actionFor(name, version)) {
        action->invokeAction(name, version, payload);
    }
}

void CustomWKScriptMessageHandler::callAction(
    const std::string &name, std::int64_t version, const platform::foundation::Value *payload) {
    if (auto action = actionFor(name, version)) {
        action->invokeActionWithPayload(name, version, payload);
    }
}

} // namespace app
