#pragma once

// A table of one column of names whose cells' text the user edits, for the on-screen tests of table editing.
#include "platform/ui/TableCellView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui::testsupport {

class EditableNames final : public TableViewDataSource, public TableViewDelegate {
public:
    explicit EditableNames(std::vector<std::string> names) : names(std::move(names)) {}
    std::vector<std::string> names;
    int numberOfRows(TableView &) override { return static_cast<int>(names.size()); }
    std::shared_ptr<View> viewFor(TableView &table, TableColumn &column, int row) override {
        auto cell = table.makeView(column.identifier());
        cell->textField()->setStringValue(names.at(static_cast<std::size_t>(row)));
        return cell;
    }
};

// The table at |frame| over |names|, its column "Name" of editable cells.
inline std::shared_ptr<TableView> editableNameTable(Rect frame, const std::shared_ptr<EditableNames> &names) {
    auto table = std::make_shared<TableView>(frame);
    table->addTableColumn(std::make_shared<TableColumn>("Name"));
    table->registerCellView("Name", [] {
        auto cell = std::make_shared<TableCellView>();
        auto field = TextField::label("");
        field->setEditable(true);
        cell->setTextField(field);
        return cell;
    });
    table->setDataSource(names);
    table->setDelegate(names);
    return table;
}

} // namespace platform::ui::testsupport
