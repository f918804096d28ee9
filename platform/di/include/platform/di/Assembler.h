#pragma once

#include "platform/di/Assembly.h"
#include "platform/di/Container.h"

#include <memory>
#include <vector>

namespace platform::di {

// Fills a container from assemblies: every assemble() in list order, then every loaded() in list order.
class Assembler {
public:
    explicit Assembler(std::shared_ptr<Container> container, std::vector<std::shared_ptr<Assembly>> assemblies = {});

    [[nodiscard]] Resolver &resolver() { return *container_; }
    [[nodiscard]] const std::shared_ptr<Container> &container() const { return container_; }

private:
    std::shared_ptr<Container> container_;
    std::vector<std::shared_ptr<Assembly>> assemblies_;
};

} // namespace platform::di
