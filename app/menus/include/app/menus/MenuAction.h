#pragma once

#include <cstdint>
#include <string>

namespace app {

// The item the user chose: its menu id and its tag (with the id, the key of the item's data).
class MenuAction {
public:
    MenuAction(std::string id, std::int64_t tag) : id(std::move(id)), tag(tag) {}

    std::string id;
    std::int64_t tag;
};

} // namespace app
