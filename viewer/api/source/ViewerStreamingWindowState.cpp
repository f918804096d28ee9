#include "viewer/ViewerStreamingWindowState.h"

#include <sstream>

namespace viewer {

std::string ViewerStreamingWindowState::description() const {
    auto text = [](bool b) { return b ? "true" : "false"; };
    std::ostringstream out;
    out << "{isVisible: " << text(isVisible_) << ",  isFullscreen: " << text(isFullscreen_)
        << ", isMultiMonitorMode: " << text(isMultiMonitorMode_) << ", isMinimized: " << text(isMinimized_)
        << ", size: " << size_ << "}";
    return out.str();
}

} // namespace viewer
