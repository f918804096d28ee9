#pragma once

#include "platform/foundation/Error.h"

#include <string>

namespace platform::foundation {

// A value that could not be turned into coded data (a record's own encode refused, a number the
// format cannot hold, a name the format cannot carry).
class EncodingError : public Error {
public:
    explicit EncodingError(std::string detail) : detail_(std::move(detail)) {}
    [[nodiscard]] std::string description() const override { return detail_; }

private:
    std::string detail_;
};

// Coded data that does not fit the requested type, or that is not well-formed.
class DecodingError : public Error {
public:
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

    DecodingError(Kind kind, std::string codingPath, std::string detail)
        : kind_(kind), codingPath_(std::move(codingPath)), detail_(std::move(detail)) {}

    [[nodiscard]] Kind kind() const { return kind_; }
    // Dotted path of keys and indices from the top ("items.2.name"); empty at the top level.
    [[nodiscard]] const std::string &codingPath() const { return codingPath_; }
    [[nodiscard]] std::string description() const override;

private:
    Kind kind_;
    std::string codingPath_;
    std::string detail_;
};

} // namespace platform::foundation
