#pragma once

#include "platform/ui/Backend.h"

namespace platform::ui {

// Renders nothing: alerts are answered by the application's alert responder, URLs are not opened.
class HeadlessBackend final : public Backend {
public:
    std::unique_ptr<WindowPeer> makeWindowPeer(Window &) override { return nullptr; }
    int runModalAlert(Alert &alert) override;
    void terminate() override {}
    void modalSessionChanged(Window *) override {}
    bool openUrl(std::string_view) override { return false; }
};

} // namespace platform::ui
