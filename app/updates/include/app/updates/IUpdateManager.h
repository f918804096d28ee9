/*
 * Lets callers configure and trigger updates without knowing the updater behind them.
 */
#pragma once

namespace app {

class IUpdateManager {
public:
    virtual ~IUpdateManager() = default;
    virtual void configureUpdater(bool useBetaEndpoint) = 0;
    virtual void checkForUpdatesInBackground() = 0;
};

} // namespace app
