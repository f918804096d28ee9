#pragma once

#include "viewer/ViewerProbeEndpoint.h"

#include "platform/async/Task.h"

#include <vector>

namespace viewer {

// Tells which remote-display endpoints can be reached.
class IViewerEndpointsProber {
public:
    virtual ~IViewerEndpointsProber() = default;

    // The sublist of |endpoints| that answered, in their order; never throws.
    virtual platform::async::Task<std::vector<ViewerProbeEndpoint>>
    probeMivoEndPointsAsync(std::vector<ViewerProbeEndpoint> endpoints) = 0;
};

} // namespace viewer
