#pragma once

#include "services/models/ApplicationModel.h"
#include "services/models/RecordDescription.h"

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>
#include <vector>

namespace services {

// One catalog of the portal's catalog answer.
struct CatalogModel : DescribedRecord<CatalogModel> {
    std::optional<std::vector<ApplicationModel>> applications;
    std::optional<std::string> fleetName;
    std::optional<std::string> fleetType;
    std::optional<bool> dynamicApplicationCatalogEnabled;
    std::optional<bool> lifecycleHooksEnabled;
    std::optional<bool> desktopViewEnabled;

    template <class Fields> void fields(Fields &f) {
        f("applications", applications);
        f("fleetName", fleetName);
        f("fleetType", fleetType);
        f("dynamicApplicationCatalogEnabled", dynamicApplicationCatalogEnabled);
        f("lifecycleHooksEnabled", lifecycleHooksEnabled);
        f("desktopViewEnabled", desktopViewEnabled);
    }

    friend bool operator==(const CatalogModel &, const CatalogModel &) = default;
};

} // namespace services
