#pragma once

#include <optional>

namespace app {

// The flags of the current session that choose the logon window; the user context answers them.
class ISessionKind {
public:
    virtual ~ISessionKind() = default;
    [[nodiscard]] virtual std::optional<bool> isImageBuilder() const = 0;
    [[nodiscard]] virtual std::optional<bool> isAppBlockBuilder() const = 0;
};

} // namespace app
