#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>

namespace platform::logging {

// Where a record was written. The texts must outlive the log call (literals from __FILE__/__func__ or
// std::source_location do).
struct SourceLocation {
    std::string_view file;
    std::string_view function;
    std::uint32_t line = 0;

    // Takes the bare function name out of the compiler's full signature ("void a::B::run(int)" gives "run").
    [[nodiscard]] static SourceLocation from(const std::source_location &where) noexcept;
};

// The bare name of a function in a signature as std::source_location::function_name() writes it.
[[nodiscard]] std::string_view bareFunctionName(std::string_view signature) noexcept;

} // namespace platform::logging
