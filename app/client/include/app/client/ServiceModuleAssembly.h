#pragma once

#include "platform/di/Assembly.h"

namespace app {

// Registers the service layer.
class ServiceModuleAssembly : public platform::di::Assembly {
public:
    void assemble(platform::di::Container &container) override;
};

} // namespace app
