/*
 * Feeds the two collection views of the application page: one lists catalogs, the other the
 * applications to launch. Each data source holds its list, answers the view's questions about
 * count, size and tile, and gives a tile a click handler that passes the entry to the page
 * controller. Application icons load in the background and, on arrival, go to the tile and the
 * list where these still match, and to the menu. Sources refer to the page weakly and lock it
 * before use. The observer at the end carries notifications over to the main thread.
 */
#include "app/catalog/AppItemView.h"
#include "app/catalog/ApplicationsCatalogObserver.h"
#include "app/catalog/CatalogApplicaionsDataSource.h"
#include "app/catalog/CatalogImageLoader.h"
#include "app/catalog/CatalogItemView.h"
#include "app/catalog/CatalogsDataSource.h"
#include "app/interfaces/IAppLaunchViewController.h"
#include "app/interfaces/IApplicationMenuManager.h"
#include "app/interfaces/MainThreadRunner.h"
#include "app/interfaces/TranslationLabels.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/ResourceError.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"

#include <algorithm>

namespace app {

namespace ui = platform::ui;
using services::CatalogApplicationEntity;

namespace {

// Matches the 130 by 130 frames that the tile builder lays out; change both together.
constexpr ui::Size kTileSize{130.0, 130.0};
constexpr const char *kDesktopViewAppId = "qv2_desktopview";

// Allows one selected tile or none. Launching does not go through selection but through the click
// handler set on each tile.
void wire(ui::CollectionView &view, const std::shared_ptr<ui::CollectionViewDataSource> &source) {
    view.setDataSource(source);
    view.setSelectable(true);
    view.setAllowsEmptySelection(true);
    view.setAllowsMultipleSelection(false);
    view.setCollectionViewLayout({20.0, 20.0});
}

std::string applicationRole() {
    return TranslationLabels::localizedString("Application", "Application");
}

// The bundle's "desktop-app" picture, read once.
std::shared_ptr<const ui::Image> desktopAppImage() {
    // The static is filled on the first call, also when the read fails: a null result is kept and
    // not tried again.
    static std::shared_ptr<const ui::Image> image = [] {
        auto bundle = platform::foundation::Bundle::main();
        if (!bundle) {
            return std::shared_ptr<const ui::Image>();
        }
        try {
            std::string bytes = bundle->contentsOfResource("desktop-app", "png");
            return ui::Image::fromData(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        } catch (const platform::foundation::ResourceError &) {
            return std::shared_ptr<const ui::Image>();
        }
    }();
    return image;
}

} // namespace

// CatalogApplicaionsDataSource

std::shared_ptr<CatalogApplicaionsDataSource> CatalogApplicaionsDataSource::create(
    const std::shared_ptr<IAppLaunchViewController> &appLaunchController,
    std::vector<CatalogApplicationEntity> catalogApplications,
    const std::shared_ptr<ui::CollectionView> &applicationsView,
    std::string appItemIdentifier,
    std::shared_ptr<platform::net::UrlSession> iconSession) {
    // The object must belong to a shared_ptr before wire hands it to the view, and weak_from_this,
    // used when tiles are made, depends on that too. The list is stored in the order given;
    // sorting happens in the update methods.
    std::shared_ptr<CatalogApplicaionsDataSource> source(new CatalogApplicaionsDataSource());
    source->appLaunchController_ = appLaunchController;
    source->catalogApplications_ = std::move(catalogApplications);
    source->applicationsView_ = applicationsView;
    source->appItemIdentifier_ = std::move(appItemIdentifier);
    source->iconSession_ = std::move(iconSession);
    wire(*applicationsView, source);
    applicationsView->registerItem(source->appItemIdentifier_, [] { return std::make_shared<AppItemView>(); });
    return source;
}

// Entries with equal names keep the order they came in.
void CatalogApplicaionsDataSource::sortByName(std::vector<CatalogApplicationEntity> &applications) {
    std::stable_sort(applications.begin(), applications.end(), [](const auto &a, const auto &b) {
        return a.appName() < b.appName();
    });
}

// Replaces the whole list, dynamic entries included. The sorted copy is complete before it takes
// the place of the old list, and the new list is in place before the reload, because tiles are
// built from it.
void CatalogApplicaionsDataSource::updateApplications(const std::vector<CatalogApplicationEntity> &applications) {
    auto sorted = applications;
    sortByName(sorted);
    catalogApplications_ = std::move(sorted);
    if (auto view = applicationsView_.lock()) {
        view->reloadData();
    }
    // Every application shown is in the menu, whatever becomes of its icon; icons that arrive refresh it again.
    refreshCatalogMenu(catalogApplications_);
}

// Does nothing once the page is gone or while it has no menu manager.
void CatalogApplicaionsDataSource::refreshCatalogMenu(const std::vector<CatalogApplicationEntity> &applications) {
    if (auto page = appLaunchController_.lock()) {
        if (auto menus = page->menuManager()) {
            menus->updateCatalogMenu(applications);
        }
    }
}

// Swaps the dynamic entries and leaves the static ones in front, in their order. With a and b
// static, adding Zeta and Alpha gives a, b, Alpha, Zeta. The new entries must report isDynamic, or
// the next call would keep them. The strong pointer to the page is held throughout, so the page
// that showed the loading state is the one to hide it.
void CatalogApplicaionsDataSource::updateDynamicApplications(
    const std::vector<CatalogApplicationEntity> &applications) {
    auto page = appLaunchController_.lock();
    if (page) {
        page->showLoadingPage(TranslationLabels::localizedString("Loading", "Loading"), false, "");
    }
    std::erase_if(catalogApplications_, [](const CatalogApplicationEntity &entry) { return entry.isDynamic(); });
    auto added = applications;
    sortByName(added);
    catalogApplications_.insert(catalogApplications_.end(), added.begin(), added.end());
    auto view = applicationsView_.lock();
    if (view) {
        view->reloadData();
    }
    for (const auto &application : added) {
        auto found = std::find_if(catalogApplications_.begin(), catalogApplications_.end(), [&](const auto &entry) {
            return entry.appId() == application.appId();
        });
        if (found != catalogApplications_.end() && application.iconImage() && view) {
            auto index = static_cast<int>(found - catalogApplications_.begin());
            if (auto tile = std::dynamic_pointer_cast<AppItemView>(view->itemAt(index))) {
                tile->outlets().imgViewApp->setImage(application.iconImage());
                tile->outlets().imgViewApp->setAccessibilityRoleDescription(applicationRole());
            }
        }
        refreshCatalogMenu(catalogApplications_);
    }
    if (page) {
        page->hideLoadingPage();
    }
}

int CatalogApplicaionsDataSource::numberOfItems(ui::CollectionView &, int) {
    return static_cast<int>(catalogApplications_.size());
}

ui::Size CatalogApplicaionsDataSource::sizeForItemAt(ui::CollectionView &, const ui::IndexPath &) {
    return kTileSize;
}

// Prepares one tile in the order stored icon, download, bundled picture, name, click handler. An
// index outside the list, or an item of another type, gives a plain item rather than null.
std::shared_ptr<ui::CollectionViewItem> CatalogApplicaionsDataSource::itemForRepresentedObjectAt(
    ui::CollectionView &collectionView, const ui::IndexPath &indexPath) {
    auto made = collectionView.makeItem(appItemIdentifier_, indexPath);
    auto tile = std::dynamic_pointer_cast<AppItemView>(made);
    if (!tile || indexPath.item < 0 || indexPath.item >= static_cast<int>(catalogApplications_.size())) {
        return std::make_shared<ui::CollectionViewItem>();
    }
    // entry refers into this copy, so writing an icon to the member list below does not change
    // what entry reads. The download callback takes its own copy along.
    auto captured = catalogApplications_;
    const auto index = static_cast<std::size_t>(indexPath.item);
    const CatalogApplicationEntity &entry = captured[index];
    const auto &outlets = tile->outlets();
    tile->setRepresentedAppId(entry.appId());
    if (entry.iconImage()) {
        // A dynamic application brings its icon; a tile made again for an entry shows what it already has.
        outlets.imgViewApp->setImage(entry.iconImage());
    }
    // The callback may run long after this call. Weak pointers keep a pending download from
    // holding the source or the tile alive, and the id is copied because entry ends with this
    // method.
    std::weak_ptr<CatalogApplicaionsDataSource> weakSource = weak_from_this();
    std::weak_ptr<AppItemView> weakTile = tile;
    std::string appId = entry.appId();
    bool fetching = loadCatalogImage(
        iconSession_,
        entry.iconUrl(),
        [weakSource, weakTile, appId, index, captured](std::shared_ptr<const ui::Image> image) mutable {
            // loadCatalogImage calls back on the main thread, so tile and list are used here
            // without a lock.
            auto source = weakSource.lock();
            auto tile = weakTile.lock();
            if (!source || !tile) {
                return;
            }
            // The tile may show another entry by now: the icon is for this entry only.
            if (tile->representedAppId() == appId && tile->representedIndex() == static_cast<int>(index)) {
                tile->outlets().imgViewApp->setImage(image);
                tile->outlets().imgViewApp->setAccessibilityRoleDescription(applicationRole());
            }
            // The list is checked apart from the tile, since the tile may have moved on while the
            // entry stays. Both position and id must match: if the list changed from Slow to Fast,
            // index 0 still exists but carries another id, and Slow's icon is not stored.
            if (index < source->catalogApplications_.size() && source->catalogApplications_[index].appId() == appId) {
                source->catalogApplications_[index].setIconImage(image);
            }
            captured[index].setIconImage(image);
            source->refreshCatalogMenu(captured);
        });
    // False means that no download was started: no session, an address that does not parse or has
    // no host, or a scheme other than https. A download that starts and fails later does not lead
    // here, as the answer was already true.
    if (!fetching && entry.appId() == kDesktopViewAppId) {
        if (auto image = desktopAppImage()) {
            outlets.imgViewApp->setImage(image);
            outlets.imgViewApp->setAccessibilityRoleDescription(applicationRole());
            if (index < catalogApplications_.size()) {
                catalogApplications_[index].setIconImage(image);
            }
            auto withIcon = captured;
            withIcon[index].setIconImage(image);
            refreshCatalogMenu(withIcon);
        }
    }
    outlets.lblAppDisplayName->setStringValue(catalogApplications_[index].displayName());
    // The position is captured, not the entry: the click looks up what the list holds there at
    // that moment. The weak pointer avoids the tile's handler keeping the source alive.
    tile->setClickActionHandler([weakSource, indexPath] {
        auto source = weakSource.lock();
        if (!source) {
            return;
        }
        auto page = source->appLaunchController_.lock();
        auto at = static_cast<std::size_t>(indexPath.item);
        // A list shorter than when the tile was made has no entry for it: the click does nothing.
        if (page && at < source->catalogApplications_.size()) {
            page->launchApplication(source->catalogApplications_[at]);
        }
    });
    return tile;
}

// CatalogsDataSource

std::shared_ptr<CatalogsDataSource> CatalogsDataSource::create(
    const std::shared_ptr<IAppLaunchViewController> &appLaunchController,
    std::vector<services::CatalogEntity> catalogs,
    const std::shared_ptr<ui::CollectionView> &catalogsView,
    std::string catalogItemIdentifier) {
    std::shared_ptr<CatalogsDataSource> source(new CatalogsDataSource());
    source->appLaunchController_ = appLaunchController;
    source->catalogs = std::move(catalogs);
    source->catalogsView_ = catalogsView;
    source->catalogItemIdentifier_ = std::move(catalogItemIdentifier);
    wire(*catalogsView, source);
    catalogsView->registerItem(source->catalogItemIdentifier_, [] { return std::make_shared<CatalogItemView>(); });
    return source;
}

int CatalogsDataSource::numberOfItems(ui::CollectionView &, int) {
    return static_cast<int>(catalogs.size());
}

ui::Size CatalogsDataSource::sizeForItemAt(ui::CollectionView &, const ui::IndexPath &) {
    return kTileSize;
}

// Sets just the name and the click handler; the picture comes with the tile's view. A bad index or
// an item of another type gives a plain item.
std::shared_ptr<ui::CollectionViewItem>
CatalogsDataSource::itemForRepresentedObjectAt(ui::CollectionView &collectionView, const ui::IndexPath &indexPath) {
    auto tile = std::dynamic_pointer_cast<CatalogItemView>(collectionView.makeItem(catalogItemIdentifier_, indexPath));
    if (!tile || indexPath.item < 0 || indexPath.item >= static_cast<int>(catalogs.size())) {
        return std::make_shared<ui::CollectionViewItem>();
    }
    tile->outlets().txtCatalogName->setStringValue(catalogs[static_cast<std::size_t>(indexPath.item)].getDisplayName());
    std::weak_ptr<CatalogsDataSource> weakSource = weak_from_this();
    // Looks the catalog up at click time, so a list that has become too short makes the click do
    // nothing.
    tile->setClickActionHandler([weakSource, indexPath] {
        auto source = weakSource.lock();
        if (!source) {
            return;
        }
        auto page = source->appLaunchController_.lock();
        auto at = static_cast<std::size_t>(indexPath.item);
        if (page && at < source->catalogs.size()) {
            page->updateSelectedCatalogApps(source->catalogs[at]);
        }
    });
    return tile;
}

// ApplicationsCatalogObserver

void ApplicationsCatalogObserver::notifyDynamicAppUpdate() {
    // The task copies the weak pointer instead of capturing this, so the observer may be gone when
    // it runs. The page is locked on the main thread, and a page closed by then is skipped.
    runOnMainThread([weak = appLaunchViewController_] {
        if (auto page = weak.lock()) {
            page->updateDynamicApps();
        }
    });
}

void ApplicationsCatalogObserver::notifyDynamicAppProgressBarUpdate() {
    runOnMainThread([weak = appLaunchViewController_] {
        if (auto page = weak.lock()) {
            page->displayDynamicAppsLoadingAnimation();
        }
    });
}

} // namespace app
