#pragma once

#include <optional>
#include <string>

namespace app {

// What a page's loading overlay shows: the title text and, when given, the progress in seconds (0 to 120).
struct LoadingViewModel {
    std::string text;
    std::optional<double> progressValue;
};

} // namespace app
