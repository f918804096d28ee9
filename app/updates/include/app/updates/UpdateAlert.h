#pragma once

#include "platform/updater/Updater.h"

namespace app {

// Asks through platform/ui's alert, on the main thread, before an update is downloaded: "Install" or "Later".
// The cycle's thread waits for the answer.
class UpdateAlert final : public platform::updater::UpdaterUserDriver {
public:
    [[nodiscard]] bool shouldInstallUpdate(const platform::updater::AppcastItem &item) override;
};

} // namespace app
