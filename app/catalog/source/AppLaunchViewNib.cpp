#include "app/catalog/AppLaunchViewNib.h"

#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"

namespace app::nib {

namespace ui = platform::ui;

namespace {

// Returns the same pointer it is given, typed as the concrete view, so a part can be created,
// named and stored in its outlet in one expression without a cast.
template <class T> std::shared_ptr<T> named(std::shared_ptr<T> view, const char *identifier) {
    view->setIdentifier(identifier);
    return view;
}

std::shared_ptr<ui::Box> box(ui::Rect frame, const char *identifier) {
    return named(std::make_shared<ui::Box>(frame), identifier);
}

std::shared_ptr<ui::Button> footerLink(ui::Rect frame, const char *identifier) {
    auto link = named(ui::Button::push("", frame), identifier);
    link->setLinkStyle(true);
    return link;
}

std::shared_ptr<ui::TextField> delimiter(ui::Rect frame, const char *identifier) {
    auto field = named(ui::TextField::label("|", frame), identifier);
    field->setAlignment(ui::TextAlignment::center);
    return field;
}

// A tile: the item's rounded root holding its container, an image above a one-line name.
std::shared_ptr<ui::View> tile(
    std::shared_ptr<ui::Box> &container,
    std::shared_ptr<ui::ImageView> &image,
    std::shared_ptr<ui::TextField> &name,
    const char *imageIdentifier,
    const char *nameIdentifier) {
    auto root = box({{0, 0}, {130, 130}}, "tile");
    // The container covers the root exactly. Hover colour and shadow go on the container, while
    // the tile classes round the root itself.
    container = box({{0, 0}, {130, 130}}, "containerBox");
    container->setCornerRadius(8);
    // The image spans x 25 to 105 of the 130 wide tile, so 25 is free on either side; it starts at
    // y 40, 8 above the name's upper edge at 32.
    image = named(std::make_shared<ui::ImageView>(ui::Rect{{25, 40}, {80, 80}}), imageIdentifier);
    name = named(ui::TextField::label("", {{5, 8}, {120, 24}}), nameIdentifier);
    name->setAlignment(ui::TextAlignment::center);
    name->setFont(ui::Font::systemFont(12));
    container->addSubview(image);
    container->addSubview(name);
    root->addSubview(container);
    return root;
}

} // namespace

std::shared_ptr<ui::View> AppLaunchView(AppLaunchViewOutlets &o) {
    auto view = std::make_shared<ui::View>(ui::Rect{{0, 0}, {800, 600}});
    view->setIdentifier("AppLaunchView");
    o.imageBox = box({{20, 530}, {220, 56}}, "imageBox");
    o.imageLogo = named(std::make_shared<ui::ImageView>(ui::Rect{{0, 0}, {220, 56}}), "imageLogo");
    o.imageBox->addSubview(o.imageLogo);
    o.dynamicAppLoadingText =
        named(ui::TextField::label("Loading dynamic applications", {{470, 548}, {260, 24}}), "dynamicAppLoadingText");
    o.dynamicAppLoadingText->setAlignment(ui::TextAlignment::right);
    o.dynamicAppProgressBar =
        named(std::make_shared<ui::ProgressIndicator>(ui::Rect{{740, 548}, {40, 24}}), "dynamicAppProgressBar");
    o.dynamicAppProgressBar->setIndeterminate(true);
    o.dynamicAppProgressBar->setDisplayedWhenStopped(false);
    o.catalogsBox = box({{20, 380}, {760, 140}}, "catalogsBox");
    o.catalogsView = named(std::make_shared<ui::CollectionView>(ui::Rect{{0, 0}, {760, 140}}), "catalogsView");
    o.catalogsView->setAutoresizingMask(ui::autoresizeWidth | ui::autoresizeHeight);
    o.catalogsBox->addSubview(o.catalogsView);
    o.applicationsBox = box({{20, 64}, {760, 306}}, "applicationsBox");
    o.applicationsView = named(std::make_shared<ui::CollectionView>(ui::Rect{{0, 0}, {760, 306}}), "applicationsView");
    // The box does not keep this size, growing for instance to a height of 446 when the catalog
    // row is hidden; the mask lets the view inside follow it.
    o.applicationsView->setAutoresizingMask(ui::autoresizeWidth | ui::autoresizeHeight);
    o.applicationsBox->addSubview(o.applicationsView);
    o.footerBox = box({{20, 26}, {760, 30}}, "footerBox");
    o.footerLink1 = footerLink({{0, 0}, {230, 30}}, "footerLink1");
    o.footerLinkLeftDelimeter = delimiter({{235, 4}, {20, 22}}, "footerLinkLeftDelimeter");
    o.footerLink2 = footerLink({{260, 0}, {230, 30}}, "footerLink2");
    o.footerLinkRightDelimeter = delimiter({{495, 4}, {20, 22}}, "footerLinkRightDelimeter");
    o.footerLink3 = footerLink({{520, 0}, {230, 30}}, "footerLink3");
    // The list spells out its element type because the parts are buttons and text fields: a bare
    // braced list of mixed types would not compile. Link and delimiter frames alternate with gaps
    // of 5, for example 0 to 230, 235 to 255, 260 to 490.
    for (auto part : std::initializer_list<std::shared_ptr<ui::View>>{
             o.footerLink1, o.footerLinkLeftDelimeter, o.footerLink2, o.footerLinkRightDelimeter, o.footerLink3}) {
        o.footerBox->addSubview(part);
    }
    o.lblCopyright = named(ui::TextField::label("", {{20, 4}, {760, 18}}), "lblCopyright");
    o.lblCopyright->setAlignment(ui::TextAlignment::center);
    o.lblCopyright->setFont(ui::Font::systemFont(11));
    for (auto part : std::initializer_list<std::shared_ptr<ui::View>>{
             o.imageBox,
             o.dynamicAppLoadingText,
             o.dynamicAppProgressBar,
             o.catalogsBox,
             o.applicationsBox,
             o.footerBox,
             o.lblCopyright}) {
        view->addSubview(part);
    }
    return view;
}

std::shared_ptr<ui::View> CatalogItemView(CatalogItemViewOutlets &o) {
    auto root = tile(o.containerBox, o.imgViewCatalog, o.txtCatalogName, "imgViewCatalog", "txtCatalogName");
    // Catalog tiles share this picture; application tiles start without one and get it from their
    // data source.
    o.imgViewCatalog->setImageName("catalog");
    return root;
}

std::shared_ptr<ui::View> AppItemView(AppItemViewOutlets &o) {
    return tile(o.containerBox, o.imgViewApp, o.lblAppDisplayName, "imgViewApp", "lblAppDisplayName");
}

} // namespace app::nib
