#pragma once

#include "platform/foundation/Error.h"

#include <string>

namespace common {

// A failed XML encoding or decoding of a record.
class XmlSerializationError : public platform::foundation::Error {
public:
    enum class Case { encodeFailed, decodeFailed };

    // |detail|: for encodeFailed the description of the value, for decodeFailed the coder's description.
    [[nodiscard]] static XmlSerializationError encodeFailed(std::string detail) {
        return XmlSerializationError(Case::encodeFailed, std::move(detail));
    }
    [[nodiscard]] static XmlSerializationError decodeFailed(std::string detail) {
        return XmlSerializationError(Case::decodeFailed, std::move(detail));
    }

    [[nodiscard]] Case errorCase() const { return case_; }
    [[nodiscard]] const std::string &detail() const { return detail_; }
    [[nodiscard]] std::string description() const override {
        return case_ == Case::encodeFailed ? "Encoding " + detail_ + " as XML data failed"
                                           : "Decoding from XML data failed: " + detail_;
    }
    [[nodiscard]] std::string errorDescription() const { return description(); }

private:
    XmlSerializationError(Case c, std::string detail) : case_(c), detail_(std::move(detail)) {}
    Case case_;
    std::string detail_;
};

} // namespace common
