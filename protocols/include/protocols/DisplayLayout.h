#pragma once

#include "protocols/DisplayHead.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace protocols {

// The heads of a session in the order they were made (the received order); nothing sorts them here.
class DisplayLayout {
public:
    explicit DisplayLayout(std::vector<std::shared_ptr<DisplayHead>> heads) : heads(std::move(heads)) {}

    std::vector<std::shared_ptr<DisplayHead>> heads;

    // For log lines: per head a tab, "head[<name>]: " and the head's text, joined by ",\n"; empty without heads.
    [[nodiscard]] std::string toString() const;
};

} // namespace protocols
