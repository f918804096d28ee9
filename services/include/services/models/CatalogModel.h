#pragma once

#include "services/models/ApplicationModel.h"

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <optional>
#include <string>
#include <vector>

namespace services {

// One catalog of the portal's catalog answer.
struct CatalogModel : common::Clonable<CatalogModel> {
    std::optional<std::vector<ApplicationModel>> applications;
    std::optional<std::string> fleetName;
    std::optional<std::string> fleetType;
    std::optional<bool> dynamicApplicationCatalogEnabled;
    std::optional<bool> lifecycleHooksEnabled;
    std::optional<bool> desktopViewEnabled;

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("applications", applications);
        out.encode("fleetName", fleetName);
        out.encode("fleetType", fleetType);
        out.encode("dynamicApplicationCatalogEnabled", dynamicApplicationCatalogEnabled);
        out.encode("lifecycleHooksEnabled", lifecycleHooksEnabled);
        out.encode("desktopViewEnabled", desktopViewEnabled);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("applications", applications);
        in.decode("fleetName", fleetName);
        in.decode("fleetType", fleetType);
        in.decode("dynamicApplicationCatalogEnabled", dynamicApplicationCatalogEnabled);
        in.decode("lifecycleHooksEnabled", lifecycleHooksEnabled);
        in.decode("desktopViewEnabled", desktopViewEnabled);
    }

    // The JSON of a copy; "<CatalogModel.description.failed!>" when the copy or its encoding fails.
    [[nodiscard]] std::string description() const;

    friend bool operator==(const CatalogModel &, const CatalogModel &) = default;
};

} // namespace services
