#pragma once

#include <string>

namespace viewer {

// The certificate store the application hands the viewer.
struct ViewerCertificateManager {
    std::string value;
};

} // namespace viewer
