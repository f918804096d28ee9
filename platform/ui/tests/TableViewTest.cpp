/*
 * Drives a table through the calls of a program and of a user, and checks what reaches its data
 * source, its delegate and the window's back end. One Rows object plays both data source and
 * delegate and keeps selection and sort notices as text, in the order they came. The recording
 * back end gives its peers one shared journal, so a change inside a cell can be followed out to
 * the window. Two tests without the fixture cover sheets and open panels, which answer through
 * callbacks. The application and the panel responder are shared by the whole process, so they are
 * reset after use.
 */
#include "platform/ui/TableView.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Menu.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/TableCellView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include "platform/async/MainThread.h"
#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui::tableviewtest {

using namespace platform::ui;
using Strings = std::vector<std::string>;

// Rows named by a list; records what the table tells it.
class Rows final : public TableViewDataSource, public TableViewDelegate {
public:
    Strings names;
    Strings calls;
    // Counts calls of viewFor, including those that end without a cell.
    int made = 0;

    int numberOfRows(TableView &) override { return static_cast<int>(names.size()); }
    // Writes the new descriptors, then "was" and the old ones, with + for ascending: turning size
    // from descending to ascending gives "sort size+ was size-".
    void sortDescriptorsDidChange(TableView &table, const std::vector<SortDescriptor> &old) override {
        std::string text = "sort";
        for (const auto &d : table.sortDescriptors()) {
            text += " " + d.key + (d.ascending ? "+" : "-");
        }
        text += " was";
        for (const auto &d : old) {
            text += " " + d.key + (d.ascending ? "+" : "-");
        }
        calls.push_back(text);
    }
    // The column's identifier picks the registered cell layout. A column with none gives a null
    // cell, which is handed back as it is, so the text field is filled only after both checks. A
    // row beyond the names would throw from at() rather than read past the end.
    std::shared_ptr<View> viewFor(TableView &table, TableColumn &column, int row) override {
        ++made;
        auto cell = table.makeView(column.identifier());
        if (cell && cell->textField()) {
            cell->textField()->setStringValue(names.at(static_cast<std::size_t>(row)));
        }
        return cell;
    }
    // The selected rows come from an ordered set, so the text lists them in ascending order
    // whatever order they were selected in. An empty selection leaves the bare word "selection".
    void selectionDidChange(TableView &table) override {
        std::string text = "selection";
        for (int row : table.selectedRowIndexes()) {
            text += " " + std::to_string(row);
        }
        calls.push_back(text);
    }
};

// What reaches the window's back end.
class RecordingPeer final : public WindowPeer {
public:
    // The journal is shared because the peer belongs to the window side, while the test goes on
    // reading the same list.
    explicit RecordingPeer(std::shared_ptr<Strings> journal) : journal_(std::move(journal)) {}
    void windowChanged(Property) override {}
    // Joins the view's kind and the property's name, so a new text on a label reads "Label text".
    void viewChanged(View &view, Property property) override {
        journal_->push_back(std::string(view.kind()) + " " + std::string(propertyName(property)));
    }

private:
    std::shared_ptr<Strings> journal_;
};

class RecordingBackend final : public Backend {
public:
    explicit RecordingBackend(std::shared_ptr<Strings> journal) : journal_(std::move(journal)) {}
    // Each window gets a peer of its own, but the peers write into one journal.
    std::unique_ptr<WindowPeer> makeWindowPeer(Window &) override { return std::make_unique<RecordingPeer>(journal_); }
    int runModalAlert(Alert &) override { return 0; }
    void terminate() override {}
    void modalSessionChanged(Window *) override {}
    bool openUrl(std::string_view) override { return false; }

private:
    std::shared_ptr<Strings> journal_;
};

class TableViewTest : public ::testing::Test {
protected:
    // The order of adding fixes the column indexes the tests use: 0 is Name, 1 is Size, 2 is
    // Plain. Name first sorts by "path" ascending and Size by "size" descending; Plain has no sort
    // prototype.
    void SetUp() override {
        auto name = std::make_shared<TableColumn>("Name");
        name->setSortDescriptorPrototype(SortDescriptor{"path", true});
        auto size = std::make_shared<TableColumn>("Size");
        size->setSortDescriptorPrototype(SortDescriptor{"size", false});
        table->addTableColumn(name);
        table->addTableColumn(size);
        table->addTableColumn(std::make_shared<TableColumn>("Plain"));
        // Plain gets no cell layout, which gives the tests a column that exists but shows nothing.
        for (const char *id : {"Name", "Size"}) {
            table->registerCellView(id, [] {
                auto cell = std::make_shared<TableCellView>();
                cell->setTextField(TextField::label(""));
                return cell;
            });
        }
        table->setDataSource(rows);
        table->setDelegate(rows);
        // The names must be in place before the reload, since a reload is how the table learns
        // that its rows changed.
        rows->names = {"a", "b", "c"};
        table->reloadData();
    }
    // Both objects outlive a single test, so a responder, back end or window left in them would
    // leak into the next one.
    void TearDown() override {
        OpenPanel::setResponder(nullptr);
        Application::shared().resetForTesting();
    }

    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    // Declared after rows and so destroyed before it: the table never outlives the fixture's hold
    // on its data source.
    std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect{{0, 0}, {300, 200}});
};

TEST_F(TableViewTest, CellsAreMadeOncePerReloadAndTheirChangesReachTheWindow) {
    auto journal = std::make_shared<Strings>();
    // The back end is given away to the application, so the test keeps its own pointer to the
    // journal.
    Application::shared().setBackend(std::make_unique<RecordingBackend>(journal));
    auto window = std::make_shared<Window>();
    window->contentView()->addSubview(table);
    window->makeKeyAndOrderFront();

    // The arguments are column, row, and whether a missing cell may be made: column 0, row 1 holds
    // "b".
    auto cell = std::dynamic_pointer_cast<TableCellView>(table->viewAt(0, 1, true));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textField()->stringValue(), "b");
    EXPECT_EQ(table->viewAt(0, 1, true), cell);
    EXPECT_EQ(table->viewAt(0, 2, false), nullptr) << "not made unless asked";
    EXPECT_EQ(table->viewAt(2, 0, true), nullptr) << "a column without a cell layout shows nothing";
    EXPECT_EQ(table->viewAt(0, 3, true), nullptr);
    EXPECT_EQ(table->viewAt(-1, 0, true), nullptr);
    // The two calls are the first request for column 0, row 1, and the one for Plain, which was
    // asked but gave no cell. The repeated request used the kept cell, and the rows 3 and -1 were
    // turned away before the delegate was asked.
    EXPECT_EQ(rows->made, 2);

    // A cell answers its window through the table, so its field's changes reach the back end.
    EXPECT_EQ(cell->textField()->window(), window.get());
    // Drops what showing the window and making cells wrote, so that the edit alone is compared.
    journal->clear();
    cell->textField()->setStringValue("renamed");
    EXPECT_EQ(*journal, Strings{"Label text"});

    rows->names = {"x"};
    table->reloadData();
    EXPECT_EQ(cell->window(), nullptr) << "a cell forgotten by the reload is no longer the table's";
    auto fresh = std::dynamic_pointer_cast<TableCellView>(table->viewAt(0, 0, true));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->textField()->stringValue(), "x");
    // The test still holds the old cell, so its address cannot be reused and the comparison really
    // tells two objects apart.
    EXPECT_NE(fresh, cell);
}

TEST_F(TableViewTest, SelectionKeepsRowsOfTheTableAndTellsEachChange) {
    // With three rows, 7 and -1 fall outside 0 to 2 and are dropped without a failure.
    table->selectRowIndexes({0, 2, 7, -1}, false);
    EXPECT_EQ(table->selectedRowIndexes(), (std::set<int>{0, 2}));
    // Selecting the same rows again tells the delegate nothing, while true in the next call adds
    // row 1 to the selection instead of replacing it.
    table->selectRowIndexes({0, 2}, false);
    table->selectRowIndexes({1}, true);
    EXPECT_EQ(table->selectedRow(), 0);
    rows->names = {"a", "b"};
    // Only two rows are left, so the reload cuts row 2 from the selection and reports "selection 0
    // 1".
    table->reloadData();
    table->userSelectRows({});
    EXPECT_EQ(rows->calls, (Strings{"selection 0 2", "selection 0 1 2", "selection 0 1", "selection"}));
    EXPECT_EQ(table->selectedRow(), -1);
}

TEST_F(TableViewTest, HeaderClicksPutTheirKeyFirstAndTurnItsDirectionOver) {
    table->userClickColumnHeader(1);
    table->userClickColumnHeader(1);
    table->userClickColumnHeader(0);
    table->userClickColumnHeader(2); // no prototype: no sorting
    table->userSortBy("size", true);
    table->userSortBy("size", true); // unchanged
    // The first click on Size takes its prototype, descending, and the second turns it over.
    // Clicking Name puts path in front and keeps size behind it as the second key. Sorting by size
    // moves that key back to the front without listing it twice.
    EXPECT_EQ(
        rows->calls,
        (Strings{
            "sort size- was",
            "sort size+ was size-",
            "sort path+ size+ was size+",
            "sort size+ path+ was path+ size+"}));
}

TEST_F(TableViewTest, TheContextMenuIsUpdatedBeforeItOpensAndDoubleClicksNameTheirRow) {
    auto menu = std::make_shared<Menu>();
    auto item = std::make_shared<MenuItem>("Open");
    item->tag = 2;
    menu->addItem(item);
    // Neither a row nor the -1 that stands for no row, so a callback that did not run would show.
    int clickedWhenUpdated = -2;
    // The clicked row is already set when this runs, so a menu can fit its items to the row it
    // opens on.
    menu->needsUpdate = [&](Menu &m) {
        clickedWhenUpdated = table->clickedRow();
        m.itemWithTag(2)->hidden = true;
    };
    table->setMenu(menu);
    EXPECT_EQ(table->userOpenMenu(1), menu);
    EXPECT_EQ(clickedWhenUpdated, 1);
    EXPECT_TRUE(item->hidden);
    EXPECT_EQ(menu->itemWithTag(3), nullptr);

    int clicked = -2;
    table->setDoubleAction([&](TableView &t) { clicked = t.clickedRow(); });
    table->userDoubleClick(2);
    EXPECT_EQ(clicked, 2);
    // The clicked row lasts only as long as the action; afterwards it is -1 again.
    EXPECT_EQ(table->clickedRow(), -1);
}

TEST_F(TableViewTest, EditingACellEndsWithAReload) {
    // Row 5 does not exist, so no editing starts.
    table->editColumn(0, 5);
    EXPECT_FALSE(table->editedCell());
    table->editColumn(0, 2);
    EXPECT_EQ(table->editedCell(), std::pair(0, 2));
    table->reloadData();
    EXPECT_FALSE(table->editedCell());
}

TEST(WindowSheet, HoldsOneSheetUntilItEndsAndAnswersOnce) {
    auto window = std::make_shared<Window>();
    auto alert = std::make_shared<Alert>();
    alert->addButton("Yes");
    alert->addButton("No");
    std::vector<int> first;
    std::vector<int> second;
    window->beginSheet(alert, [&](int r) { first.push_back(r); });
    // A second sheet is not queued: its handler is answered at once with the stop response, and
    // the first sheet stays attached.
    window->beginSheet(std::make_shared<Alert>(), [&](int r) { second.push_back(r); });
    EXPECT_EQ(window->attachedSheet(), alert);
    EXPECT_EQ(second, std::vector<int>{Window::stopResponse}) << "one sheet at a time";
    EXPECT_TRUE(first.empty()) << "headless, a sheet waits for its answer";
    // This is the answer of the second button, "No". The sheet is gone after it, so the next call
    // finds nothing to end and the handler is not called again.
    window->endSheet(Alert::firstButtonReturn + 1);
    window->endSheet(Alert::firstButtonReturn);
    EXPECT_EQ(first, std::vector<int>{Alert::firstButtonReturn + 1});
    EXPECT_EQ(window->attachedSheet(), nullptr);
    Application::shared().resetForTesting();
}

TEST(OpenPanelTest, AnswersLaterThroughTheResponderOrCancels) {
    using namespace std::chrono_literals;
    auto window = std::make_shared<Window>();
    OpenPanel panel;
    panel.allowsMultipleSelection = true;
    struct Answer {
        OpenPanel::Response response;
        std::vector<std::filesystem::path> files;
    };
    std::vector<Answer> answers;
    auto record = [&](OpenPanel::Response r, std::vector<std::filesystem::path> f) { answers.push_back({r, f}); };

    // Each outcome is settled when the sheet begins and only delivered later: this one stays
    // cancelled although a responder is set before it arrives.
    panel.beginSheetModal(*window, record); // no responder, headless: cancelled
    OpenPanel::setResponder([](const OpenPanel &p) {
        return p.allowsMultipleSelection ? std::vector<std::filesystem::path>{"/a", "/b"}
                                         : std::vector<std::filesystem::path>{};
    });
    panel.beginSheetModal(*window, record);
    // The panel changes while the second answer is still on its way, yet that answer has both
    // files, because the responder saw the flag as it was at the beginning. The third gets an
    // empty list, which counts as cancel.
    panel.allowsMultipleSelection = false;
    panel.beginSheetModal(*window, record);
    EXPECT_TRUE(answers.empty()) << "answers come later, as a dialog's would";
    // Runs main-thread work until the three answers are in or five seconds pass; asserting it
    // keeps the indexing below within bounds.
    ASSERT_TRUE(platform::async::runMainUntil([&] { return answers.size() == 3; }, 5s));
    EXPECT_EQ(answers[0].response, OpenPanel::Response::cancel);
    EXPECT_EQ(answers[1].response, OpenPanel::Response::ok);
    EXPECT_EQ(answers[1].files, (std::vector<std::filesystem::path>{"/a", "/b"}));
    EXPECT_EQ(answers[2].response, OpenPanel::Response::cancel);
    OpenPanel::setResponder(nullptr);
    Application::shared().resetForTesting();
}

} // namespace platform::ui::tableviewtest
