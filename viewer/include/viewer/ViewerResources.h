#pragma once

#include "platform/foundation/Bundle.h"

#include <memory>

namespace viewer {

// The viewer's resources: the folder "TarnikClientViewerLibResources" among the program's resources, else the
// program's resources themselves. Any thread.
[[nodiscard]] std::shared_ptr<const platform::foundation::Bundle> viewerResources();

} // namespace viewer
