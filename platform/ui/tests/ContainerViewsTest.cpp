/*
 * Tests the views that arrange or choose among others: the stack view, the split view with its
 * controller, the pop-up button and the switch. The layout tests compare exact frames, with y
 * growing upwards, after a view is added, hidden, removed or resized, so they also show that the
 * layout is renewed without being asked for. The control tests separate what the program sets,
 * which sends no action, from what the user does.
 */
#include "platform/ui/Application.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;

// The width of 10 is only a starting value, which a column replaces with its own.
std::shared_ptr<View> viewOfHeight(double height) {
    return std::make_shared<View>(Rect{{0, 0}, {10, height}});
}

TEST(StackView, AColumnRunsDownFromTheTopInsideItsInsetsAndSkipsHiddenViews) {
    auto stack = std::make_shared<StackView>(Rect{{5, 0}, {140, 200}});
    // Set before the views are added, so they are laid out as a column from the start.
    stack->setOrientation(StackView::Orientation::vertical);
    stack->setSpacing(5);
    stack->setEdgeInsets({10, 10, 0, 10});
    auto a = viewOfHeight(30);
    auto b = viewOfHeight(30);
    auto c = viewOfHeight(20);
    stack->addArrangedSubview(a);
    stack->addArrangedSubview(b);
    stack->addArrangedSubview(c);
    // y grows upwards: the first view's top is the stack's top less the inset.
    EXPECT_EQ(a->frame(), (Rect{{10, 160}, {120, 30}}));
    // Working down from the top: the first view lies at 200 - 10 - 30 = 160, this one at 160 - 5 -
    // 30 = 125 and the last at 125 - 5 - 20 = 100. The width is 140 less 10 on each side, 120.
    EXPECT_EQ(b->frame(), (Rect{{10, 125}, {120, 30}}));
    EXPECT_EQ(c->frame(), (Rect{{10, 100}, {120, 20}}));

    b->setHidden(true);
    // With the middle view hidden its spacing goes as well: 160 - 5 - 20 = 135.
    EXPECT_EQ(c->frame().origin, (Point{10, 135})) << "a hidden view takes no room";
    b->setHidden(false);
    // Taking a view out of its superview also takes it off the arranged list, so two remain and
    // the next one moves up to 160.
    a->removeFromSuperview();
    EXPECT_EQ(b->frame().origin, (Point{10, 160})) << "a removed one neither";
    EXPECT_EQ(stack->arrangedSubviews().size(), 2u);

    stack->setFrame({{5, 0}, {200, 300}});
    // 300 - 10 - 30 = 260, and 200 - 20 = 180 for the width.
    EXPECT_EQ(b->frame(), (Rect{{10, 260}, {180, 30}})) << "laid out again at its new size";
}

// The longest view, 50, sets the length for both, and the second starts at 50 + 2 = 52. The row
// does not stretch to fill its 300 points, but each view gets the full height of 40.
TEST(StackView, FillEquallyGivesEveryViewTheLongestLengthAndARowRunsLeftToRight) {
    auto stack = std::make_shared<StackView>(Rect{{0, 0}, {300, 40}});
    stack->setDistribution(StackView::Distribution::fillEqually);
    stack->setSpacing(2);
    auto narrow = std::make_shared<View>(Rect{{0, 0}, {20, 5}});
    auto wide = std::make_shared<View>(Rect{{0, 0}, {50, 5}});
    stack->addArrangedSubview(narrow);
    stack->addArrangedSubview(wide);
    EXPECT_EQ(narrow->frame(), (Rect{{0, 0}, {50, 40}}));
    EXPECT_EQ(wide->frame(), (Rect{{52, 0}, {50, 40}}));
}

// A split view controller with a sidebar between 150 and 300 points and a content pane.
class SidebarSplit : public SplitViewController {
public:
    std::shared_ptr<ViewController> sidebar = std::make_shared<ViewController>();
    std::shared_ptr<ViewController> content = std::make_shared<ViewController>();

protected:
    // Runs when the controller's view is loaded, which the test brings about by handing the
    // controller to a window. The order of adding is the order of the panes from left to right.
    void viewDidLoad() override {
        auto item = SplitViewItem::sidebar(sidebar);
        item->minimumThickness = 150;
        item->maximumThickness = 300;
        item->canCollapse = false;
        addSplitViewItem(item);
        addSplitViewItem(SplitViewItem::contentList(content));
    }
};

TEST(SplitView, TheSidebarKeepsItsThicknessWithinItsLimitsAndTheContentTakesTheRest) {
    auto window = std::make_shared<Window>(Rect{{0, 0}, {705, 520}});
    auto split = std::make_shared<SidebarSplit>();
    // Loads the split view, adds the panes and gives them the window's size, so the frames can be
    // checked straight away.
    window->setContentViewController(split);
    auto view = split->splitView();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->paneCount(), 2u);
    ASSERT_EQ(view->dividers().size(), 1u);
    EXPECT_EQ(split->sidebar->view()->frame(), (Rect{{0, 0}, {150, 520}})) << "it starts at its minimum";
    // The three widths add up to the window: 150 for the sidebar, 1 for the divider and 554 for
    // the content make 705.
    EXPECT_EQ(split->content->view()->frame(), (Rect{{151, 0}, {554, 520}}));
    EXPECT_EQ(view->dividers()[0]->frame(), (Rect{{150, 0}, {1, 520}}));

    struct Case {
        const char *name;
        // A position inside the split view, not a distance, so a case does not depend on where the
        // one before left the divider.
        double dragTo;
        double want;
    };
    const Case cases[] = {
        {"within the limits", 220, 220},
        {"past the maximum", 450, 300},
        {"below the minimum", 40, 150},
        {"far to the left", -500, 150},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        view->userDragDivider(0, c.dragTo);
        EXPECT_EQ(view->thicknessOfPane(0), c.want);
        // The content has to follow the limited position, not the one asked for: a drag to 450
        // stops at 300 and puts the content at 301 with a width of 404.
        EXPECT_EQ(split->content->view()->frame().origin.x, c.want + SplitView::dividerThickness);
        EXPECT_EQ(split->content->view()->frame().size.width, 705 - c.want - SplitView::dividerThickness);
    }

    view->userDragDivider(0, 260);
    window->setContentSize({900, 600});
    EXPECT_EQ(split->sidebar->view()->frame(), (Rect{{0, 0}, {260, 600}})) << "a resize keeps the sidebar";
    // The sidebar's 260 and the divider's 1 stay, and the content takes up the whole growth: 900 -
    // 261 = 639.
    EXPECT_EQ(split->content->view()->frame().size.width, 900 - 261);
    // Two panes have one divider, with index 0, so index 1 is refused.
    EXPECT_FALSE(view->setPosition(100, 1)) << "no divider after the last pane";
}

TEST(PopUpButton, SelectsByTagOrTitleAndKeepsTheSelectionWhenNoItemMatches) {
    PopUpButton popup;
    int actions = 0;
    popup.setAction([&](Control &) { ++actions; });
    // The tags differ from the positions on purpose: "4K" has tag 7 at index 2, so a search by tag
    // cannot pass by using the index.
    for (const auto &[title, tag] :
         std::vector<std::pair<std::string, int>>{{"Adapt", 0}, {"800 x 600", 1}, {"4K", 7}}) {
        auto item = std::make_shared<MenuItem>(title);
        item->tag = tag;
        item->representedValue = std::to_string(tag * 10);
        popup.addItem(std::move(item));
    }
    EXPECT_EQ(popup.titleOfSelectedItem(), "Adapt") << "the first item added is selected";
    EXPECT_TRUE(popup.selectItemWithTag(7));
    EXPECT_EQ(popup.titleOfSelectedItem(), "4K");
    // any_cast needs the exact stored type. The value was stored as a std::string made from 7 *
    // 10.
    EXPECT_EQ(std::any_cast<std::string>(popup.selectedItem()->representedValue), "70");
    EXPECT_FALSE(popup.selectItemWithTag(3));
    EXPECT_EQ(popup.titleOfSelectedItem(), "4K");
    EXPECT_TRUE(popup.selectItemWithTitle("800 x 600"));
    EXPECT_FALSE(popup.selectItemWithTitle("800 X 600")) << "titles compare exactly";
    // The failed search before this leaves the selection on "800 x 600", the second item.
    EXPECT_EQ(popup.indexOfSelectedItem(), 1);
    EXPECT_EQ(actions, 0) << "selecting in code sends nothing";

    popup.removeAllItems();
    EXPECT_TRUE(popup.items().empty());
    // An empty button has no selection; asking for its title is still allowed and gives an empty
    // one.
    EXPECT_EQ(popup.selectedItem(), nullptr);
    EXPECT_EQ(popup.titleOfSelectedItem(), "");
}

TEST(Switch, TheUsersFlipTurnsItOverAndSendsTheActionOnlyWhenEnabled) {
    Switch toggle;
    std::vector<bool> seen;
    // The action gets the general control type. The cast holds because this action is set on a
    // Switch and nothing else.
    toggle.setAction([&](Control &sender) { seen.push_back(static_cast<Switch &>(sender).isOn()); });
    toggle.performClick();
    toggle.performClick();
    // Setting the state in code adds no entry to seen. The click that follows turns mixed into on,
    // the third entry.
    toggle.setState(ControlState::mixed);
    toggle.performClick();
    toggle.setEnabled(false);
    toggle.performClick();
    // Four clicks give three entries: on, off, on. The last came while the switch was disabled, so
    // it neither sent the action nor turned it off.
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(toggle.isOn());
}

} // namespace
