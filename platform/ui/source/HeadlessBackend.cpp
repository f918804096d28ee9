/*
 * Answers alerts without showing them, by asking the application's responder or picking a button
 * itself.
 */
#include "HeadlessBackend.h"

#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"

namespace platform::ui {

int HeadlessBackend::runModalAlert(Alert &alert) {
    if (const auto &responder = Application::shared().alertResponder()) {
        return responder(alert);
    }
    auto count = static_cast<int>(alert.buttonTitles().size());
    // The last button is the default: three titles give firstButtonReturn + 2, none gives
    // firstButtonReturn.
    return Alert::firstButtonReturn + (count > 0 ? count - 1 : 0);
}

} // namespace platform::ui
