#pragma once

#include "platform/di/Assembly.h"

namespace app {

// Registers the application layer: user context, windows, pages, managers and the viewer.
class ApplicationModuleAssembly : public platform::di::Assembly {
public:
    void assemble(platform::di::Container &container) override;
};

} // namespace app
