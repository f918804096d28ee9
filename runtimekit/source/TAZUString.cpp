/*
 * Owns a C string copied from a text view, from construction to destruction. A failed allocation
 * ends the process, so a constructed object holds a non-null string.
 */
#include "runtimekit/TAZUString.h"

#include "runtimekit/Allocator.h"

#include <platform/logging/LoggingSystem.h>

#include <tazu/common/string.h>

#include <cstdint>

namespace runtimekit {

TAZUString::TAZUString(std::string_view text)
    : rawValue_(tazu_string_new_from_array(
          processAllocator(), reinterpret_cast<const std::uint8_t *>(text.data()), text.size())) {
    if (rawValue_ == nullptr) {
        platform::logging::fatalError("Failed to allocate memory.");
    }
}

TAZUString::~TAZUString() {
    tazu_string_destroy(rawValue_);
}

} // namespace runtimekit
