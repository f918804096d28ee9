/*
 * Demangles type names through the C++ ABI, falling back to the name it was given.
 */
#include "platform/core/TypeName.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace platform::core {

std::string demangledTypeName(const std::type_info &type) {
    return demangledTypeName(type.name());
}

std::string demangledTypeName(const char *mangledName) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so it is released with free.
    std::unique_ptr<char, void (*)(void *)> demangled(
        abi::__cxa_demangle(mangledName, nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangledName);
}

} // namespace platform::core
