/*
 * Puts narrow interfaces between the update manager and the platform's updater, so that a factory
 * can supply other implementations. The manager gets a controller from the factory, asks it for
 * the updater, starts that and then requests checks; the wrappers pass these calls on to the
 * platform objects they hold.
 */
#pragma once

#include "platform/updater/Updater.h"

#include <functional>
#include <memory>

namespace app {

// The updater the manager drives.
class IUpdater {
public:
    virtual ~IUpdater() = default;
    // Throws the framework's error when the updater cannot be started.
    virtual void startUpdater() = 0;
    virtual void checkForUpdatesInBackground() = 0;
};

class IStandardUpdaterController {
public:
    virtual ~IStandardUpdaterController() = default;
    [[nodiscard]] virtual std::shared_ptr<IUpdater> updater() = 0;
};

class UpdaterWrapper final : public IUpdater {
public:
    explicit UpdaterWrapper(std::shared_ptr<platform::updater::Updater> updater) : updater_(std::move(updater)) {}
    void startUpdater() override { updater_->start(); }
    // The result is dropped on purpose: the interface returns nothing, and the manager learns the
    // outcome through its delegate methods.
    void checkForUpdatesInBackground() override { (void)updater_->checkForUpdatesInBackground(); }

private:
    const std::shared_ptr<platform::updater::Updater> updater_;
};

class UpdaterControllerWrapper final : public IStandardUpdaterController {
public:
    explicit UpdaterControllerWrapper(std::shared_ptr<platform::updater::StandardUpdaterController> controller)
        : controller_(std::move(controller)) {}
    // Each call makes a new wrapper. It has no state besides the platform updater it points to, so
    // dropping one loses nothing.
    [[nodiscard]] std::shared_ptr<IUpdater> updater() override {
        return std::make_shared<UpdaterWrapper>(controller_->updater());
    }
    [[nodiscard]] const std::shared_ptr<platform::updater::StandardUpdaterController> &controller() const {
        return controller_;
    }

private:
    const std::shared_ptr<platform::updater::StandardUpdaterController> controller_;
};

// Makes the controller for a delegate; the manager's seam for tests.
using UpdaterControllerFactory = std::function<std::shared_ptr<IStandardUpdaterController>(
    std::weak_ptr<platform::updater::UpdaterDelegate>, std::shared_ptr<platform::updater::UpdaterUserDriver>)>;

} // namespace app
