/*
 * Keeps a table's columns, selection, sort order and edited cell, and caches the cell views its
 * delegate makes. The row count comes from the data source in reloadData(), and later calls check
 * their rows against that stored count. State changes are announced as properties, and the
 * delegate or data source is then told of selection and sort changes. The user methods turn clicks
 * into those same state changes, with the clicked row recorded for the action or menu.
 */
#include "platform/ui/TableView.h"

#include "platform/ui/Menu.h"
#include "platform/ui/TableCellView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TextField.h"

#include <algorithm>

namespace platform::ui {

// TableColumn

void TableColumn::changed() {
    // A column outside a table has nobody to tell, and its setters then just store the value.
    if (table_ != nullptr) {
        table_->columnChanged();
    }
}

void TableColumn::setTitle(std::string title) {
    if (title != title_) {
        title_ = std::move(title);
        changed();
    }
}

void TableColumn::setWidth(double width) {
    if (width != width_) {
        width_ = width;
        changed();
    }
}

void TableColumn::setEditable(bool editable) {
    if (editable != editable_) {
        editable_ = editable;
        changed();
    }
}

void TableColumn::setSortDescriptorPrototype(std::optional<SortDescriptor> prototype) {
    sortPrototype_ = std::move(prototype);
    changed();
}

// TableCellView

void TableCellView::setTextField(std::shared_ptr<TextField> field) {
    if (textField_) {
        textField_->removeFromSuperview();
    }
    textField_ = std::move(field);
    if (textField_) {
        addSubview(textField_);
    }
}

void TableCellView::setIconName(std::string name) {
    if (name != iconName_) {
        iconName_ = std::move(name);
        changed(Property::icon);
    }
}

// TableView

TableView::~TableView() {
    // Columns and cells held elsewhere can outlive the table, so both kinds of back pointer are
    // cleared here.
    forgetCells();
    for (auto &column : columns_) {
        column->table_ = nullptr;
    }
}

void TableView::addTableColumn(std::shared_ptr<TableColumn> column) {
    if (!column) {
        return;
    }
    column->table_ = this;
    columns_.push_back(std::move(column));
    changed(Property::columns);
}

std::shared_ptr<TableColumn> TableView::tableColumnWithIdentifier(std::string_view identifier) const {
    auto found = std::find_if(
        columns_.begin(), columns_.end(), [&](const auto &column) { return column->identifier() == identifier; });
    return found != columns_.end() ? *found : nullptr;
}

int TableView::columnIndex(const TableColumn &column) const {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        // Compares identity, not identifiers, so a different column with the same identifier isn't
        // taken for this one.
        if (columns_[i].get() == &column) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TableView::registerCellView(const std::string &identifier, CellBuilder builder) {
    cellBuilders_[identifier] = std::move(builder);
}

std::shared_ptr<TableCellView> TableView::makeView(const std::string &identifier) const {
    auto found = cellBuilders_.find(identifier);
    // An unknown identifier and an empty builder both yield null. A known one builds a new cell at
    // each call, as reuse by position happens in viewAt().
    if (found == cellBuilders_.end() || !found->second) {
        return nullptr;
    }
    auto cell = found->second();
    if (cell) {
        cell->setIdentifier(identifier);
    }
    return cell;
}

void TableView::forgetCells() {
    for (auto &[at, cell] : cells_) {
        // Cells point to the table as superview but aren't in its subviews, so the base destructor
        // wouldn't clear these pointers.
        cell->superview_ = nullptr;
    }
    cells_.clear();
}

void TableView::reloadData() {
    // Cached cells and the edited position refer to the old rows, so they go before the new count
    // is read.
    forgetCells();
    edited_.reset();
    auto source = dataSource_.lock();
    // Without a data source the table is empty, and a negative count is taken as 0.
    rows_ = source ? std::max(0, source->numberOfRows(*this)) : 0;
    bool dropped = false;
    for (auto it = selected_.begin(); it != selected_.end();) {
        // Selection is kept by row number: with rows 1 and 4 selected and 3 rows left, 4 is
        // dropped and 1 stays. The delegate hears of it once, after the loop.
        if (*it >= rows_) {
            it = selected_.erase(it);
            dropped = true;
        } else {
            ++it;
        }
    }
    changed(Property::rows);
    if (dropped) {
        changed(Property::selection);
        if (auto delegate = delegate_.lock()) {
            delegate->selectionDidChange(*this);
        }
    }
}

std::shared_ptr<View> TableView::viewAt(int column, int row, bool makeIfNecessary) {
    if (column < 0 || column >= static_cast<int>(columns_.size()) || row < 0 || row >= rows_) {
        return nullptr;
    }
    // A cached cell is returned even when makeIfNecessary is false; that flag governs asking the
    // delegate.
    if (auto found = cells_.find({column, row}); found != cells_.end()) {
        return found->second;
    }
    if (!makeIfNecessary) {
        return nullptr;
    }
    auto delegate = delegate_.lock();
    if (!delegate) {
        return nullptr;
    }
    // Hold the column: the delegate may change the table.
    auto columnRef = columns_[static_cast<std::size_t>(column)];
    auto cell = delegate->viewFor(*this, *columnRef, row);
    // The table as its own cell would make a superview cycle, and window() would then climb
    // forever.
    if (!cell || cell.get() == this) {
        return nullptr;
    }
    cell->removeFromSuperview();
    // Set directly rather than through addSubview, so the cell finds its window through the table
    // while staying out of hit testing and autoresizing of subviews.
    cell->superview_ = this;
    cells_[{column, row}] = cell;
    return cell;
}

void TableView::selectRowIndexes(const std::set<int> &rows, bool byExtendingSelection) {
    // With five rows and row 1 selected, extending by 3 and 9 gives 1 and 3. Without extending,
    // the given rows replace the selection, and an empty set clears it.
    std::set<int> next = byExtendingSelection ? selected_ : std::set<int>();
    for (int row : rows) {
        if (row >= 0 && row < rows_) {
            next.insert(row);
        }
    }
    if (next == selected_) {
        return;
    }
    selected_ = std::move(next);
    changed(Property::selection);
    if (auto delegate = delegate_.lock()) {
        delegate->selectionDidChange(*this);
    }
}

void TableView::setSortDescriptors(std::vector<SortDescriptor> descriptors) {
    if (descriptors == sortDescriptors_) {
        return;
    }
    // The old descriptors are kept so that the data source can compare them with the new ones.
    auto old = std::exchange(sortDescriptors_, std::move(descriptors));
    changed(Property::sortDescriptors);
    if (auto source = dataSource_.lock()) {
        source->sortDescriptorsDidChange(*this, old);
    }
}

void TableView::scrollRowToVisible(int row) {
    // Records the request and announces it; the row isn't checked against the row count.
    lastScrolled_ = row;
    changed(Property::scroll);
}

void TableView::editColumn(int column, int row) {
    if (column < 0 || column >= static_cast<int>(columns_.size()) || row < 0 || row >= rows_) {
        return;
    }
    edited_ = std::pair(column, row);
    changed(Property::editing);
}

void TableView::endEditing() {
    if (edited_) {
        edited_.reset();
        changed(Property::editing);
    }
}

void TableView::userDoubleClick(int row) {
    if (!doubleAction_) {
        return;
    }
    clickedRow_ = row;
    // A copy, so the action can replace doubleAction_ without destroying the function that is
    // running. The clicked row is valid during the call and is -1 again afterwards.
    auto action = doubleAction_;
    action(*this);
    clickedRow_ = -1;
}

void TableView::sortWith(SortDescriptor first) {
    // Puts the given key first and keeps the others in order without repeating it: sorting by size
    // after name and date gives size, name, date.
    std::vector<SortDescriptor> next{first};
    for (const auto &d : sortDescriptors_) {
        if (d.key != first.key) {
            next.push_back(d);
        }
    }
    setSortDescriptors(std::move(next));
}

void TableView::userClickColumnHeader(int column) {
    if (column < 0 || column >= static_cast<int>(columns_.size())) {
        return;
    }
    const auto &prototype = columns_[static_cast<std::size_t>(column)]->sortDescriptorPrototype();
    if (!prototype) {
        return;
    }
    SortDescriptor first = *prototype;
    if (!sortDescriptors_.empty() && sortDescriptors_.front().key == first.key) {
        // Clicking the column that already leads the sort reverses it; another column starts in
        // its prototype's direction.
        first.ascending = !sortDescriptors_.front().ascending;
    }
    sortWith(first);
}

void TableView::userSortBy(const std::string &key, bool ascending) {
    sortWith({key, ascending});
}

std::shared_ptr<Menu> TableView::userOpenMenu(int row) {
    // Set before willOpen(), so code that fills the menu can read the row. Unlike in
    // userDoubleClick(), it keeps its value afterwards.
    clickedRow_ = row;
    auto menu = menu_;
    if (menu) {
        menu->willOpen();
    }
    return menu;
}

} // namespace platform::ui
