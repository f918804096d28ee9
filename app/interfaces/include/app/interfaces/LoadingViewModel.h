#pragma once

#include <optional>
#include <string>
#include <utility>

namespace app {

// What a page's loading overlay shows: the title text and, when given, the progress in seconds (0 to 120).
struct LoadingViewModel {
    // No progress until one is set.
    LoadingViewModel(std::string text, std::optional<double> progressValue = std::nullopt)
        : text(std::move(text)), progressValue(progressValue) {}

    std::string text;
    std::optional<double> progressValue;
};

} // namespace app
