#pragma once

#include "app/windows/IModalWindowController.h"

#include "platform/logging/Logger.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/WindowDelegate.h"

#include <memory>

namespace app {

class IDependencyResolver;

// A small window that shows one page, chosen by its interface type, above everything else. It is not run as
// a blocking modal loop. Main thread only.
class ModalWindowController final : public platform::ui::WindowController,
                                    public platform::ui::WindowDelegate,
                                    public IModalWindowController {
public:
    // The controller of |window|, and its delegate for as long as the controller lives.
    [[nodiscard]] static std::shared_ptr<ModalWindowController> create(
        std::shared_ptr<IDependencyResolver> dependencyResolver,
        std::shared_ptr<platform::ui::Window> window,
        platform::logging::Logger logger);

    void setContentView(std::shared_ptr<platform::ui::View> view) override;
    // A type the resolver cannot give stops the program: it is a fault of the application's wiring.
    void show(const ViewControllerType &viewControllerType, const NavParams &params) override;
    void close() override;

    void windowDidBecomeKey(platform::ui::Window &window) override;
    void windowWillClose(platform::ui::Window &window) override;

private:
    ModalWindowController(
        std::shared_ptr<IDependencyResolver> dependencyResolver,
        std::shared_ptr<platform::ui::Window> window,
        platform::logging::Logger logger);

    platform::logging::Logger logger_;
    std::shared_ptr<IDependencyResolver> dependencyResolver_;
};

} // namespace app
