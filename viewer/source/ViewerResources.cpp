#include "viewer/ViewerResources.h"

namespace viewer {

std::shared_ptr<const platform::foundation::Bundle> viewerResources() {
    auto main = platform::foundation::Bundle::main();
    if (auto folder = main->pathForResource("TarnikClientViewerLibResources", "")) {
        if (auto bundle = platform::foundation::Bundle::atPath(*folder)) {
            return bundle;
        }
    }
    return main;
}

} // namespace viewer
