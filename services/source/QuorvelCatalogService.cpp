#include "services/QuorvelCatalogService.h"

#include "services/models/CatalogApplicationEntity.h"

#include "platform/foundation/StringExtensions.h"
#include "platform/logging/LogManager.h"

namespace services {

std::string CatalogApplicationEntity::displayName() const {
    return platform::foundation::trim(
        std::string_view(platform::foundation::isEmptyOrWhitesapce(fDisplayName) ? fAppName : fDisplayName));
}

const std::string &CatalogApplicationEntity::appId() const {
    return platform::foundation::isEmptyOrWhitesapce(fAppId) ? fAppName : fAppId;
}

QuorvelCatalogService::QuorvelCatalogService(std::shared_ptr<IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory)
    : logger(platform::logging::getLogger()), kalvorPortalGatewayFactory_(std::move(kalvorPortalGatewayFactory)) {}

std::vector<CatalogEntity> QuorvelCatalogService::toEntities(const std::vector<CatalogModel> &catalogs) {
    std::vector<CatalogEntity> out;
    std::uint64_t sequence = 1;
    for (const CatalogModel &catalog : catalogs) {
        std::vector<CatalogApplicationEntity> entries;
        if (catalog.desktopViewEnabled.value_or(false)) {
            entries.emplace_back("Desktop", "Desktop", "", "qv2_desktopview", "", "", false);
        }
        for (const ApplicationModel &app : catalog.applications.value_or(std::vector<ApplicationModel>{})) {
            std::string launchPath;
            if (app.launchDetails && app.launchDetails->executablePath) {
                launchPath = *app.launchDetails->executablePath;
            }
            entries.emplace_back(
                app.name.value_or(""),
                app.displayName.value_or(""),
                app.iconURL.value_or(""),
                app.appId.value_or(""),
                app.appSourceZerna.value_or(""),
                launchPath,
                false);
        }
        out.emplace_back(
            sequence++,
            catalog.fleetName,
            catalog.fleetType,
            catalog.dynamicApplicationCatalogEnabled,
            catalog.lifecycleHooksEnabled,
            catalog.desktopViewEnabled,
            std::move(entries));
    }
    return out;
}

platform::async::Task<GetCatalogResponse> QuorvelCatalogService::getCatalogAsync(GetCatalogRequest request) {
    logger.debug("getCatalogAsync ( endpoint: " + request.getApiEndpoint() + " )");
    auto gateway = kalvorPortalGatewayFactory_->create(
        GatewaySettingsEntity(request.getApiEndpoint(), request.getCSRFToken(), request.getCookiesDict()));
    std::optional<ThemeModel> theme;
    bool themeFailed = false;
    try {
        theme = co_await gateway->getThemeAsync();
    } catch (...) {
        themeFailed = true;
    }
    if (themeFailed) {
        logger.debug("Failed to fetch themes");
    }
    if (!theme) {
        logger.info("Generate and use default theme");
        theme = ThemeModel::generateDefaultTheme();
    }
    logger.trace("Theme received: " + theme->description());
    std::vector<CatalogModel> catalogs = co_await gateway->getCatalogsAsync();
    logger.trace("Catalogs received. Count: " + std::to_string(catalogs.size()));
    co_return GetCatalogResponse(toEntities(catalogs), std::move(*theme), false);
}

} // namespace services
