#pragma once

#include "viewer/IUserSettingsWindowController.h"

#include "platform/logging/Logger.h"
#include "platform/ui/WindowController.h"

#include <memory>

namespace viewer {

class IViewerManager;
class SidebarViewController;

// The viewer's settings window: made once with its window (titled, closable, miniaturizable, not resizable, no
// title text) and the sidebar, configured once with the viewer and the sidebar's entries, shown one level above
// the streaming window as its child and centred on it, and asked by the viewer to refresh one pane at a time.
// Closing keeps the entries and the selection for the next showing. Main thread only.
class UserSettingsWindowController final : public platform::ui::WindowController, public IUserSettingsWindowController {
public:
    static constexpr platform::core::Size DefaultWindowSize{800, 600};

    UserSettingsWindowController();
    explicit UserSettingsWindowController(platform::logging::Logger logger);

    void configure(
        const std::shared_ptr<IViewerManager> &viewerManager,
        std::vector<SidebarButtonConfiguration> configurations) override;
    // False, changing nothing, before configure().
    bool show(platform::core::Size contentSize) override;
    void closeWindow() override;
    void refreshGeneralSettings() override;
    void refreshDisplaySettings() override;
    void refreshAudioVideoSettings() override;
    void refreshKeyboardSettings() override;
    void refreshRegionalSettings(bool isHidden) override;

    [[nodiscard]] const std::shared_ptr<SidebarViewController> &sidebarViewController() const {
        return sidebarViewController_;
    }

private:
    // The pane of the first entry with |tag|, as |Pane|; null when there is none or it is not one.
    template <class Pane> [[nodiscard]] std::shared_ptr<Pane> pane(SidebarButtonTag tag) const;

    platform::logging::Logger logger_;
    std::shared_ptr<SidebarViewController> sidebarViewController_;
    // Weak: the viewer owns this window.
    std::weak_ptr<IViewerManager> viewerManager_;
};

} // namespace viewer
