#pragma once

#include "platform/foundation/Error.h"

#include <string>
#include <string_view>

namespace platform::foundation {

enum class RecordFormat { json, xml };

[[nodiscard]] constexpr std::string_view recordFormatName(RecordFormat format) {
    return format == RecordFormat::json ? "JSON" : "XML";
}

// A failed encoding or decoding of a record in |Format|.
template <RecordFormat Format> class SerializationError : public platform::foundation::Error {
public:
    enum class Case { encodeFailed, decodeFailed };

    // |detail|: for encodeFailed the description of the value, for decodeFailed the coder's description.
    [[nodiscard]] static SerializationError encodeFailed(std::string detail) {
        return SerializationError(Case::encodeFailed, std::move(detail));
    }
    [[nodiscard]] static SerializationError decodeFailed(std::string detail) {
        return SerializationError(Case::decodeFailed, std::move(detail));
    }

    [[nodiscard]] Case errorCase() const { return case_; }
    [[nodiscard]] const std::string &detail() const { return detail_; }
    [[nodiscard]] std::string description() const override {
        const std::string format(recordFormatName(Format));
        return case_ == Case::encodeFailed ? "Encoding " + detail_ + " as " + format + " data failed"
                                           : "Decoding from " + format + " data failed: " + detail_;
    }
    [[nodiscard]] std::string errorDescription() const { return description(); }

private:
    SerializationError(Case c, std::string detail) : case_(c), detail_(std::move(detail)) {}
    Case case_;
    std::string detail_;
};

} // namespace platform::foundation
