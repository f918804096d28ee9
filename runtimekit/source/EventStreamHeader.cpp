/*
 * Compares event stream headers by name and then by value, with timestamps compared at the
 * precision they are sent in.
 */
#include "runtimekit/EventStreamHeader.h"

#include "runtimekit/CBridge.h"

namespace runtimekit {

bool operator==(const EventStreamHeader &left, const EventStreamHeader &right) {
    if (left.name != right.name) {
        return false;
    }
    const auto *leftTime = std::get_if<Instant>(&left.value);
    const auto *rightTime = std::get_if<Instant>(&right.value);
    if (leftTime != nullptr && rightTime != nullptr) {
        // Timestamps travel as whole milliseconds; instants that cannot travel compare as they are.
        std::optional<std::int64_t> leftMs = roundedWholeNumber<std::int64_t>(secondsSince1970(*leftTime) * 1000.0);
        std::optional<std::int64_t> rightMs = roundedWholeNumber<std::int64_t>(secondsSince1970(*rightTime) * 1000.0);
        if (leftMs && rightMs) {
            return *leftMs == *rightMs;
        }
    }
    return left.value == right.value;
}

} // namespace runtimekit
