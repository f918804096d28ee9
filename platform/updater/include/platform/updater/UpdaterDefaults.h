#pragma once

#include <string_view>

namespace platform::updater {

// What the updater keeps in the application's defaults. Other code reads these entries under these names and
// never writes them.
class UpdaterDefaults {
public:
    UpdaterDefaults() = delete;

    // A boolean: whether the updater checks for and installs updates in the background. Absent until the user
    // first chooses; the updater treats absent as yes.
    static constexpr std::string_view automaticallyUpdateKey = "UpdaterAutomaticallyUpdate";
};

} // namespace platform::updater
