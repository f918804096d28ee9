/*
 * Shows the acknowledgements in a read-only text window. Loading the window fills the outlets,
 * after which windowDidLoad centres it and puts in the text joined from all entries.
 */
#include "app/windows/ThirdPartyNoticesWindowController.h"

#include "app/windows/Acknowledgements.h"

#include "platform/logging/LogManager.h"

#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

namespace app {

ThirdPartyNoticesWindowController::ThirdPartyNoticesWindowController(std::string windowNibName)
    : logger_(platform::logging::getLogger("ThirdPartyNoticesWindowController")),
      windowNibName_(std::move(windowNibName)) {}

// Only the one known name yields a window; any other gives null and leaves outlets_ unfilled.
std::shared_ptr<platform::ui::Window> ThirdPartyNoticesWindowController::loadWindow() {
    return windowNibName_ == "ThirdPartyNoticesWindow" ? nib::ThirdPartyNoticesWindow(outlets_) : nullptr;
}

std::shared_ptr<platform::ui::Window> ThirdPartyNoticesWindowController::getWindow() {
    auto w = window();
    if (!w) {
        logger_.warning("Window for third party notices is nil.");
    }
    return w;
}

void ThirdPartyNoticesWindowController::windowDidLoad() {
    auto w = window();
    if (!w) {
        logger_.warning("Window for third party notices is nil.");
        // Without a window the outlets below may be null, so they must not be used.
        return;
    }
    w->center();
    outlets_.txtThirdPartyNotices->setEditable(false);
    outlets_.txtThirdPartyNotices->setSelectable(false);
    outlets_.txtThirdPartyNotices->setString(getAcknowledgementString());
}

// Title "A" and license "B" give " \n \nA \n \nB", then 46 dashes and " \n \n". With no entries
// the text is empty.
std::string ThirdPartyNoticesWindowController::getAcknowledgementString() {
    logger_.debug("Getting all the Acknowledgements for the app.");
    std::string text;
    const std::string blankLines = " \n \n";
    for (const auto &entry : loadAcknowledgements()) {
        text += blankLines;
        text += entry.title;
        text += blankLines;
        text += entry.license;
        text += std::string(46, '-') + blankLines;
    }
    return text;
}

} // namespace app
