/*
 * Tests the collection view, the segmented control and the tab view on the model alone, with no
 * window or back end. The collection tests share a small item and a data source: the view asks the
 * source for each entry, the source asks the view for an item, and the view makes a new one or
 * hands back an old one. Setting names on the source changes nothing by itself; a test has to call
 * reloadData afterwards. Frames are measured with y growing upwards.
 */
#include "platform/ui/CollectionView.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionViewItem.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TabView.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui = platform::ui;

namespace {

// An item with one label, which counts how often it was taken for another entry.
class Tile final : public ui::CollectionViewItem {
public:
    std::shared_ptr<ui::TextField> label;
    int reuses = 0;

protected:
    std::shared_ptr<ui::View> loadView() override {
        auto root = std::make_shared<ui::Box>(ui::Rect{{0, 0}, {130, 130}});
        // The label comes into being with the view, so it is null until view() has been called on
        // the item.
        label = ui::TextField::label("");
        root->addSubview(label);
        return root;
    }
    void prepareForReuse() override { ++reuses; }
};

class Names final : public ui::CollectionViewDataSource {
public:
    std::vector<std::string> names;
    int made = 0;
    int numberOfItems(ui::CollectionView &, int) override { return static_cast<int>(names.size()); }
    std::shared_ptr<ui::CollectionViewItem>
    itemForRepresentedObjectAt(ui::CollectionView &view, const ui::IndexPath &path) override {
        // Goes through the view rather than making a Tile directly, since that is what allows
        // items to be reused. The cast yields null if "tile" was registered with another type.
        auto item = std::dynamic_pointer_cast<Tile>(view.makeItem("tile", path));
        ++made;
        (void)item->view();
        // Safe to reach only after the view() call above, which loads the label of a new item. The
        // text is set each time because a reused item still shows its old entry.
        item->label->setStringValue(names[path.item]);
        return item;
    }
    ui::Size sizeForItemAt(ui::CollectionView &, const ui::IndexPath &) override { return {130, 130}; }
};

} // namespace

TEST(CollectionView, ReloadsReuseTheItemsOfTheEntriesBefore) {
    auto view = std::make_shared<ui::CollectionView>(ui::Rect{{0, 0}, {450, 300}});
    auto source = std::make_shared<Names>();
    int created = 0;
    // The factory counts real constructions, so the test can tell a new item from a reused one.
    view->registerItem("tile", [&created] {
        ++created;
        return std::make_shared<Tile>();
    });
    view->setDataSource(source);
    source->names = {"a", "b", "c"};
    view->reloadData();
    ASSERT_EQ(view->numberOfItems(), 3);
    // Holding the item keeps it alive over the reload, so its reuse count can be read afterwards.
    auto first = view->itemAt(0);
    source->names = {"x", "y"};
    view->reloadData();
    // Three entries made three items. The two of the second load come from those, so the count
    // stays at 3 rather than reaching 5.
    EXPECT_EQ(created, 3) << "the second load takes items from the first";
    EXPECT_EQ(view->numberOfItems(), 2);
    EXPECT_EQ(std::dynamic_pointer_cast<Tile>(view->itemAt(1))->label->stringValue(), "y");
    // An index past the end gives null, as does a name that was never registered, further below.
    EXPECT_EQ(view->itemAt(5), nullptr);
    // At least one, not exactly one: the test does not fix how often an item is prepared.
    EXPECT_GE(std::dynamic_pointer_cast<Tile>(first)->reuses, 1);
    EXPECT_EQ(view->makeItem("unknown", {}), nullptr);
}

TEST(CollectionView, ChangesInsideAnItemReachItsBackEndAsThatEntry) {
    auto view = std::make_shared<ui::CollectionView>(ui::Rect{{0, 0}, {450, 300}});
    auto source = std::make_shared<Names>();
    view->registerItem("tile", [] { return std::make_shared<Tile>(); });
    view->setDataSource(source);
    source->names = {"a", "b", "c"};
    view->reloadData();
    // Taking the set also empties it. Without this call the next one would still contain 0, 1 and
    // 2 and hide which entry the label changed.
    EXPECT_EQ(view->takeChangedItems(), (std::set<int>{0, 1, 2})) << "a reload changes every entry";
    // The change is made on the label deep inside the item, yet has to come back as the index of
    // its entry, 2.
    std::dynamic_pointer_cast<Tile>(view->itemAt(2))->label->setStringValue("changed");
    EXPECT_EQ(view->takeChangedItems(), (std::set<int>{2}));
    EXPECT_TRUE(view->takeChangedItems().empty());
}

TEST(CollectionView, TheFlowLayoutPlacesTilesInRowsWithTheirGaps) {
    auto view = std::make_shared<ui::CollectionView>(ui::Rect{{0, 0}, {450, 300}});
    auto source = std::make_shared<Names>();
    view->registerItem("tile", [] { return std::make_shared<Tile>(); });
    view->setDataSource(source);
    // The gaps between tiles in a row and between rows, 20 each.
    view->setCollectionViewLayout({20, 20});
    source->names = {"a", "b", "c", "d"};
    view->reloadData();
    // 450 points hold three tiles of 130 with gaps of 20; the fourth starts the next row, 150 lower.
    EXPECT_EQ(view->frameForItem(1), (ui::Rect{{150, 170}, {130, 130}}));
    // Three tiles and two gaps take 430 of the 450 points; a fourth would need 580. The first row
    // lies at 300 - 130 = 170, and the second at 170 - 150 = 20.
    EXPECT_EQ(view->frameForItem(3), (ui::Rect{{0, 20}, {130, 130}}));
}

TEST(SegmentedControlAndTabView, ASegmentClickSelectsItAndSendsTheAction) {
    ui::SegmentedControl control({{0, 0}, {200, 28}}, {"One", "Two"});
    int sent = 0;
    control.setAction([&sent](ui::Control &) { ++sent; });
    // Selecting in code is silent; the action is for the user's clicks.
    control.setSelectedSegment(0);
    EXPECT_EQ(sent, 0);
    control.segmentButton(1)->performClick();
    EXPECT_EQ(control.selectedSegment(), 1);
    EXPECT_EQ(control.segmentButton(0)->state(), ui::ControlState::off);
    EXPECT_EQ(sent, 1);
    control.setEnabled(false);
    // Stands for the user's choice, which a disabled control refuses, so segment 1 stays selected.
    control.userSelectSegment(0);
    EXPECT_EQ(control.selectedSegment(), 1) << "a disabled control takes no click";

    ui::TabView tabs({{0, 0}, {300, 200}});
    auto a = std::make_shared<ui::View>();
    auto b = std::make_shared<ui::View>();
    tabs.addTabViewItem("A", a);
    tabs.addTabViewItem("B", b);
    // The first tab added becomes the selected one, and the views of the others are hidden rather
    // than removed.
    EXPECT_EQ(tabs.indexOfSelectedTabViewItem(), 0);
    EXPECT_TRUE(b->isHidden());
    tabs.selectTabViewItem(1);
    EXPECT_TRUE(a->isHidden());
    EXPECT_FALSE(b->isHidden());
    // An index without a tab is ignored and leaves the selection at 1.
    tabs.selectTabViewItem(7);
    EXPECT_EQ(tabs.indexOfSelectedTabViewItem(), 1);
}
