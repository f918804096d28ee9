#pragma once

#include "platform/core/Error.h"

#include <string>

namespace clientruntime::xml {

// A body the XML reader refuses, or a tree the XML writer cannot serialise.
class XMLError : public platform::core::Error {
public:
    explicit XMLError(std::string localizedDescription) : localizedDescription_(std::move(localizedDescription)) {}

    [[nodiscard]] const std::string &localizedDescription() const { return localizedDescription_; }
    [[nodiscard]] std::string description() const override { return localizedDescription_; }

private:
    std::string localizedDescription_;
};

} // namespace clientruntime::xml
