#pragma once

#include <map>
#include <string>
#include <utility>

namespace platform::logging {

// A metadata value attached to log records. Text only for now; kept as a type of its own so that richer
// values (lists, nested maps) can be added without changing the handler interface.
class MetadataValue {
public:
    MetadataValue() = default;
    MetadataValue(std::string text) : text_(std::move(text)) {} // NOLINT(google-explicit-constructor)
    MetadataValue(const char *text) : text_(text) {}            // NOLINT(google-explicit-constructor)

    [[nodiscard]] const std::string &description() const noexcept { return text_; }
    friend bool operator==(const MetadataValue &, const MetadataValue &) = default;

private:
    std::string text_;
};

using Metadata = std::map<std::string, MetadataValue>;

} // namespace platform::logging
