#pragma once

#include "protocols/KeyHandler.h"

#include <set>
#include <string>

namespace protocols {

// A layout fix for the input sources it names; each layout's subclass fills inputMethods.
class BaseKeyHandler : public KeyHandler {
public:
    [[nodiscard]] bool isSupported(const std::string &inputMethod) const { return inputMethods.count(inputMethod) > 0; }

protected:
    BaseKeyHandler() = default;

    std::set<std::string> inputMethods;
};

} // namespace protocols
