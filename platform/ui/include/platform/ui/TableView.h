#pragma once

#include "platform/ui/SortDescriptor.h"
#include "platform/ui/View.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform::ui {

class Menu;
class TableCellView;
class TableColumn;
class TableView;

// Where a table view's rows come from, and who orders them.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    [[nodiscard]] virtual int numberOfRows(TableView &tableView) = 0;
    // The sort descriptors changed (the user clicked a header): the data source orders its rows anew and reloads.
    virtual void sortDescriptorsDidChange(TableView &tableView, const std::vector<SortDescriptor> &oldDescriptors) {
        (void)tableView;
        (void)oldDescriptors;
    }
};

// What a table view asks of its owner: the cell of a column and row, and what it tells it.
class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    // The view of the cell, usually made with TableView::makeView(); null shows nothing there.
    [[nodiscard]] virtual std::shared_ptr<View> viewFor(TableView &tableView, TableColumn &column, int row) = 0;
    virtual void selectionDidChange(TableView &tableView) { (void)tableView; }
    [[nodiscard]] virtual bool shouldEdit(TableView &tableView, TableColumn &column, int row) {
        (void)tableView;
        (void)column;
        (void)row;
        return true;
    }
};

// A table of rows and columns whose cells are views its delegate makes, from cell layouts registered by identifier.
// It keeps the row count its data source gave at the last reload, the cells made since then, the selected rows,
// the sort descriptors, a double-click action and a context menu. A cell it made answers window() through the
// table, so its changes reach the window's back end. Main thread only.
class TableView : public View {
public:
    using CellBuilder = std::function<std::shared_ptr<TableCellView>()>;
    using DoubleAction = std::function<void(TableView &)>;

    using View::View;
    ~TableView() override;

    [[nodiscard]] const std::vector<std::shared_ptr<TableColumn>> &tableColumns() const { return columns_; }
    void addTableColumn(std::shared_ptr<TableColumn> column);
    // The first column with the identifier, or null.
    [[nodiscard]] std::shared_ptr<TableColumn> tableColumnWithIdentifier(std::string_view identifier) const;
    // The column's position, or -1.
    [[nodiscard]] int columnIndex(const TableColumn &column) const;
    // Called by its columns when they changed.
    void columnChanged() { changed(Property::columns); }

    // Both held weakly.
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource) { dataSource_ = std::move(dataSource); }
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate) { delegate_ = std::move(delegate); }

    void registerCellView(const std::string &identifier, CellBuilder builder);
    // A new cell of the layout |identifier|, or null for one never registered.
    [[nodiscard]] std::shared_ptr<TableCellView> makeView(const std::string &identifier) const;

    // The rows as the data source counted them at the last reload.
    [[nodiscard]] int numberOfRows() const { return rows_; }
    // Counts the rows again and forgets every cell made; selected rows past the end are dropped, an edit ends.
    void reloadData();
    // The cell of |column| and |row|: the one made since the last reload, else (with |makeIfNecessary|) a new one
    // from the delegate. Null outside the table.
    [[nodiscard]] std::shared_ptr<View> viewAt(int column, int row, bool makeIfNecessary);

    [[nodiscard]] const std::set<int> &selectedRowIndexes() const { return selected_; }
    // The first selected row, or -1.
    [[nodiscard]] int selectedRow() const { return selected_.empty() ? -1 : *selected_.begin(); }
    // Rows outside the table are left out; the delegate is told when the selection changed.
    void selectRowIndexes(const std::set<int> &rows, bool byExtendingSelection);
    void deselectAll() { selectRowIndexes({}, false); }

    [[nodiscard]] const std::vector<SortDescriptor> &sortDescriptors() const { return sortDescriptors_; }
    // A change is told to the data source with the descriptors before it.
    void setSortDescriptors(std::vector<SortDescriptor> descriptors);

    void setDoubleAction(DoubleAction action) { doubleAction_ = std::move(action); }
    // The row the user double-clicked or opened the menu on, while that is handled; -1 otherwise.
    [[nodiscard]] int clickedRow() const { return clickedRow_; }

    [[nodiscard]] const std::shared_ptr<Menu> &menu() const { return menu_; }
    void setMenu(std::shared_ptr<Menu> menu) { menu_ = std::move(menu); }

    // The last row asked to be scrolled into view (-1: none yet).
    [[nodiscard]] int lastScrolledRow() const { return lastScrolled_; }
    void scrollRowToVisible(int row);

    // The cell whose text the user is editing, as (column, row): started by editColumn(), ended by endEditing().
    [[nodiscard]] std::optional<std::pair<int, int>> editedCell() const { return edited_; }
    // Starts the user's editing of the cell's text field (its back end gives it the keyboard).
    void editColumn(int column, int row);
    void endEditing();

    // The user's side (back ends, tests).
    // Selects exactly |rows|.
    void userSelectRows(const std::set<int> &rows) { selectRowIndexes(rows, false); }
    // A double click on |row|: the double action runs with clickedRow() at |row|.
    void userDoubleClick(int row);
    // A click on the header of |column|: its prototype first (the direction turned over when it was first already),
    // the earlier descriptors of other keys after it. Nothing for a column without a prototype.
    void userClickColumnHeader(int column);
    // The header of the column sorting by |key| chosen with that direction (a back end that reports the result).
    void userSortBy(const std::string &key, bool ascending);
    // The context menu asked for on |row| (-1: below the rows): the menu, updated by its delegate, or null.
    [[nodiscard]] std::shared_ptr<Menu> userOpenMenu(int row);

    [[nodiscard]] std::string_view kind() const override { return "TableView"; }

private:
    void forgetCells();
    void sortWith(SortDescriptor first);

    std::vector<std::shared_ptr<TableColumn>> columns_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    std::map<std::string, CellBuilder, std::less<>> cellBuilders_;
    int rows_ = 0;
    std::map<std::pair<int, int>, std::shared_ptr<View>> cells_;
    std::set<int> selected_;
    std::vector<SortDescriptor> sortDescriptors_;
    DoubleAction doubleAction_;
    int clickedRow_ = -1;
    std::shared_ptr<Menu> menu_;
    int lastScrolled_ = -1;
    std::optional<std::pair<int, int>> edited_;
};

} // namespace platform::ui
