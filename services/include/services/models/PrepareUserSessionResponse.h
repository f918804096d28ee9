#pragma once

#include "services/models/CatalogEntity.h"
#include "services/models/ThemeModel.h"

#include <vector>

namespace services {

// Before a launch: whether the user already has sessions, and the catalog with its theme.
class PrepareUserSessionResponse {
public:
    PrepareUserSessionResponse(
        bool existingUserSessions, std::vector<CatalogEntity> catalogEntities, ThemeModel theme, bool seamlessEnabled)
        : existingUserSessions(existingUserSessions), catalogEntities(std::move(catalogEntities)),
          theme(std::move(theme)), seamlessEnabled(seamlessEnabled) {}

    bool existingUserSessions;
    std::vector<CatalogEntity> catalogEntities;
    ThemeModel theme;
    bool seamlessEnabled;
};

} // namespace services
