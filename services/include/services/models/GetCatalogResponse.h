#pragma once

#include "services/models/CatalogEntity.h"
#include "services/models/ThemeModel.h"

#include <vector>

namespace services {

// The catalog ready for display and the theme to draw it with.
class GetCatalogResponse {
public:
    GetCatalogResponse(std::vector<CatalogEntity> catalogs, ThemeModel theme, bool isSeamlessEnabled)
        : catalogs(std::move(catalogs)), theme(std::move(theme)), isSeamlessEnabled(isSeamlessEnabled) {}

    [[nodiscard]] const std::vector<CatalogEntity> &getCatalogs() const { return catalogs; }
    [[nodiscard]] const ThemeModel &getTheme() const { return theme; }
    [[nodiscard]] bool getIsSeamlessEnabled() const { return isSeamlessEnabled; }

    std::vector<CatalogEntity> catalogs;
    ThemeModel theme;
    bool isSeamlessEnabled;
};

} // namespace services
