/*
 * Checks how a toolbar fills itself from its subclass's identifiers when a window takes it, how it
 * is edited by index, and which clicks get through. A second test covers the application's screen
 * observers, including one that removes another while being told. Both work on the model without a
 * back end.
 */
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

namespace ui = platform::ui;
using Strings = std::vector<std::string>;

// Makes a button for every identifier but "none"; validates the buttons whose identifier is not "off".
class ScriptedToolbar final : public ui::Toolbar {
public:
    using Toolbar::Toolbar;
    Strings defaults;
    Strings clicks;
    int made = 0;

protected:
    // Returning null leaves the identifier out of the toolbar. Only buttons really made are
    // counted, not the request for "none".
    std::shared_ptr<ui::ToolbarItem> itemForItemIdentifier(const std::string &identifier, bool) override {
        if (identifier == "none") {
            return nullptr;
        }
        ++made;
        auto item = std::make_shared<ui::ToolbarItem>(identifier);
        // The action holds a plain pointer to this toolbar, so a button must not be clicked after
        // the toolbar is gone.
        item->setAction([this](ui::ToolbarItem &sender) { clicks.push_back(sender.identifier()); });
        return item;
    }
    std::vector<std::string> defaultItemIdentifiers() override { return defaults; }
    bool validateItem(ui::ToolbarItem &item) override { return item.identifier() != "off"; }
};

Strings identifiers(const ui::Toolbar &toolbar) {
    Strings out;
    for (const auto &item : toolbar.items()) {
        out.push_back(item->identifier());
    }
    return out;
}

TEST(ToolbarModel, FillsOnInstallingAndEditsByIndex) {
    auto toolbar = std::make_shared<ScriptedToolbar>("t");
    toolbar->defaults = {"flexible-space", "a", "none", "space", "off"};
    ui::Window window;
    window.setToolbar(toolbar);
    EXPECT_EQ(identifiers(*toolbar), (Strings{"flexible-space", "a", "space", "off"})) << "no item for \"none\"";
    EXPECT_EQ(toolbar->items()[0]->kind(), ui::ToolbarItem::Kind::flexibleSpace);
    EXPECT_EQ(toolbar->items()[2]->kind(), ui::ToolbarItem::Kind::space);
    EXPECT_EQ(toolbar->made, 2) << "the spaces are the toolbar's own";
    // Taking the toolbar off and installing it again must not add the defaults a second time.
    window.setToolbar(nullptr);
    window.setToolbar(toolbar);
    EXPECT_EQ(toolbar->items().size(), 4u) << "filled once";

    // Index 1 is "a", so it goes; 99 is past the end and removes nothing. For inserting, 99 means
    // the end, which puts "c" last.
    toolbar->removeItem(1);
    toolbar->removeItem(99);
    toolbar->insertItem("b", 0);
    toolbar->insertItem("c", 99);
    EXPECT_EQ(identifiers(*toolbar), (Strings{"b", "flexible-space", "space", "off", "c"}));

    // Of the four clicks one counts: "off" fails validation, "c" is disabled, and a space has no
    // action.
    toolbar->userClickItem("b");
    toolbar->userClickItem("off");
    toolbar->itemWithIdentifier("c")->setEnabled(false);
    toolbar->userClickItem("c");
    toolbar->userClickItem("space");
    EXPECT_EQ(toolbar->clicks, Strings{"b"}) << "validated, enabled buttons only";
}

TEST(ScreensObservers, AreToldAfterEveryChangeUntilRemoved) {
    auto &app = ui::Application::shared();
    int first = 0;
    int second = 0;
    // Declared before the first observer so that its lambda can refer to an id not yet given out.
    std::uint64_t secondId = 0;
    const auto firstId = app.addScreensObserver([&] {
        ++first;
        app.removeScreensObserver(secondId); // an observer may remove another while being told
    });
    secondId = app.addScreensObserver([&] { ++second; });
    app.setScreens({std::make_shared<ui::Screen>("A", ui::Rect{{0, 0}, {10, 10}}, ui::Rect{{0, 0}, {10, 10}})});
    EXPECT_EQ(first, 1);
    // The second was registered when the change came, but removal takes effect within the same
    // round.
    EXPECT_EQ(second, 0);
    app.removeScreensObserver(firstId);
    // An unknown id is ignored.
    app.removeScreensObserver(12345);
    app.setScreens({});
    EXPECT_EQ(first, 1);
    app.resetForTesting();
}

} // namespace
