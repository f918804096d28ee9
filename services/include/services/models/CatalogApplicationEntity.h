#pragma once

#include "platform/ui/Image.h"

#include <memory>
#include <string>

namespace services {

// One launchable entry of a catalog, ready for display.
class CatalogApplicationEntity {
public:
    CatalogApplicationEntity(
        std::string appName,
        std::string displayName,
        std::string iconUrl,
        std::string appId,
        std::string appSourceZerna,
        std::string launchPath,
        bool isDynamic)
        : fAppName(std::move(appName)), fDisplayName(std::move(displayName)), fIconUrl(std::move(iconUrl)),
          fAppId(std::move(appId)), fAppSourceZerna(std::move(appSourceZerna)), fLaunchPath(std::move(launchPath)),
          fIsDynamic(isDynamic) {}

    [[nodiscard]] const std::string &appName() const { return fAppName; }
    // The display name, else the application's name when it is blank; trimmed.
    [[nodiscard]] std::string displayName() const;
    [[nodiscard]] const std::string &iconUrl() const { return fIconUrl; }
    // The id, else the application's name when the id is blank; not trimmed.
    [[nodiscard]] const std::string &appId() const;
    [[nodiscard]] const std::string &appSourceZerna() const { return fAppSourceZerna; }
    [[nodiscard]] const std::string &launchPath() const { return fLaunchPath; }
    [[nodiscard]] bool isDynamic() const { return fIsDynamic; }
    [[nodiscard]] const std::shared_ptr<const platform::ui::Image> &iconImage() const { return fIconImage; }
    void setIconImage(std::shared_ptr<const platform::ui::Image> image) { fIconImage = std::move(image); }

private:
    std::string fAppName;
    std::string fDisplayName;
    std::string fIconUrl;
    std::string fAppId;
    std::string fAppSourceZerna;
    std::string fLaunchPath;
    bool fIsDynamic;
    std::shared_ptr<const platform::ui::Image> fIconImage;
};

} // namespace services
