#pragma once

#include "services/models/CatalogApplicationEntity.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace services {

// One catalog (one fleet) in the order the portal gave them, with its entries.
class CatalogEntity {
public:
    CatalogEntity(
        std::uint64_t sequence,
        const std::optional<std::string> &fleetName,
        const std::optional<std::string> &fleetType,
        std::optional<bool> dynamicApplicationEnabled,
        std::optional<bool> lifecycleHooksEnabled,
        std::optional<bool> desktopViewEnabled,
        std::vector<CatalogApplicationEntity> applications)
        : sequence(sequence), fleetName(fleetName.value_or("")), fleetType(fleetType.value_or("")),
          dynamicApplicationCatalogEnabled(dynamicApplicationEnabled.value_or(false)),
          lifecycleHooksEnabled(lifecycleHooksEnabled.value_or(false)),
          desktopViewEnabled(desktopViewEnabled.value_or(false)), fApplications(std::move(applications)) {}

    [[nodiscard]] const std::vector<CatalogApplicationEntity> &getApplications() const { return fApplications; }
    // "Catalog " and the 1-based sequence.
    [[nodiscard]] std::string getDisplayName() const { return "Catalog " + std::to_string(sequence); }

    std::uint64_t sequence;
    std::string fleetName;
    std::string fleetType;
    bool dynamicApplicationCatalogEnabled;
    bool lifecycleHooksEnabled;
    bool desktopViewEnabled;

private:
    std::vector<CatalogApplicationEntity> fApplications;
};

} // namespace services
