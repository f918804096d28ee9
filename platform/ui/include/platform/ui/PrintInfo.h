#pragma once

#include <map>
#include <string>

namespace platform::ui {

// Settings of a print job: margins in points, how content meets the page, centring, and the toolkit's own
// settings by key (printer, output file, ...). A value; the application's shared settings are one instance.
// Main thread only.
struct PrintInfo {
    enum class Pagination { automatic, fit, clip };

    double leftMargin = 72;
    double topMargin = 90;
    double rightMargin = 72;
    double bottomMargin = 90;
    Pagination horizontalPagination = Pagination::clip;
    Pagination verticalPagination = Pagination::automatic;
    bool horizontallyCentered = true;
    bool verticallyCentered = false;
    std::map<std::string, std::string> settings;

    // The application's shared settings; callers that adjust settings for one job change a copy.
    [[nodiscard]] static PrintInfo &shared();
};

} // namespace platform::ui
