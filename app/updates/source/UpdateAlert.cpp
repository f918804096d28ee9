/*
 * Puts the install question to the user and carries the answer back to the calling thread.
 */
#include "app/updates/UpdateAlert.h"

#include "platform/async/MainThread.h"
#include "platform/ui/Alert.h"

namespace app {

bool UpdateAlert::shouldInstallUpdate(const platform::updater::AppcastItem &item) {
    bool install = false;
    // Returns only after the alert has closed, so the lambda may write to the local variable by
    // reference.
    platform::async::executeOnMainThreadSync([&] {
        platform::ui::Alert alert;
        alert.alertStyle = platform::ui::Alert::Style::informational;
        alert.messageText = "A new version of Quorvel is available";
        alert.informativeText = "Version " + item.version + " is ready to install. Install it now?";
        alert.addButton("Install");
        alert.addButton("Later");
        // "Install" is added first; any other answer counts as no.
        install = alert.runModal() == platform::ui::Alert::firstButtonReturn;
    });
    return install;
}

} // namespace app
