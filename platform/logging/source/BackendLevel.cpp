/*
 * Turns a back-end level into its display word by using the enum value as a table index; a value
 * past the table reads "None".
 */
#include "platform/logging/BackendLevel.h"

#include <array>

namespace platform::logging {

std::string_view description(BackendLevel level) noexcept {
    static constexpr std::array<std::string_view, 10> kWords = {
        "Verbose", "Debug", "Info", "Notice", "Warning", "Error", "Severe", "Alert", "Emergency", "None"};
    auto index = static_cast<std::size_t>(level);
    return index < kWords.size() ? kWords[index] : std::string_view("None");
}

} // namespace platform::logging
