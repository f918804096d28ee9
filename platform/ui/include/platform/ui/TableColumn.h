#pragma once

#include "platform/ui/SortDescriptor.h"

#include <optional>
#include <string>

namespace platform::ui {

class TableView;

// One column of a table view: its identifier, its header's title, its width, whether its cells may be edited and
// the sort descriptor a click on its header starts from (none: the header does not sort). Main thread only.
class TableColumn {
public:
    explicit TableColumn(std::string identifier) : identifier_(std::move(identifier)) {}
    TableColumn(const TableColumn &) = delete;
    TableColumn &operator=(const TableColumn &) = delete;

    [[nodiscard]] const std::string &identifier() const { return identifier_; }
    [[nodiscard]] const std::string &title() const { return title_; }
    void setTitle(std::string title);
    [[nodiscard]] double width() const { return width_; }
    void setWidth(double width);
    [[nodiscard]] bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    [[nodiscard]] const std::optional<SortDescriptor> &sortDescriptorPrototype() const { return sortPrototype_; }
    void setSortDescriptorPrototype(std::optional<SortDescriptor> prototype);

    // The table holding it, or null.
    [[nodiscard]] TableView *tableView() const { return table_; }

private:
    friend class TableView;
    void changed();

    std::string identifier_;
    std::string title_;
    double width_ = 100;
    bool editable_ = false;
    std::optional<SortDescriptor> sortPrototype_;
    TableView *table_ = nullptr;
};

} // namespace platform::ui
