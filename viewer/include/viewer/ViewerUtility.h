#pragma once

#include "viewer/IViewerUtility.h"

#include "platform/logging/Logger.h"

#include <functional>
#include <vector>

namespace viewer {

// Opens through the back end's desktop hand-over, reveals through the freedesktop file manager's ShowItems
// (D-Bus), else opens the file's folder, and deletes with std::filesystem, recursively. Calls are synchronous on
// the caller's thread (opening and revealing touch the application: main thread).
class ViewerUtility final : public IViewerUtility {
public:
    // Asks the file manager to show |uris| selected; false when it cannot be reached.
    using RevealFunction = std::function<bool(const std::vector<std::string> &uris)>;

    ViewerUtility();
    ViewerUtility(platform::logging::Logger logger, RevealFunction reveal);

    bool open(const std::filesystem::path &url) override;
    bool openFolder(const std::filesystem::path &fileUrl) override;
    void deleteFile(const std::filesystem::path &url) override;

    // org.freedesktop.FileManager1.ShowItems on the session bus.
    [[nodiscard]] static bool showItemsOverDBus(const std::vector<std::string> &uris);

private:
    platform::logging::Logger logger_;
    RevealFunction reveal_;
};

} // namespace viewer
