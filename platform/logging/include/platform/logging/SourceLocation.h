#pragma once

#include <cstdint>
#include <string_view>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace platform::logging {

#if defined(__cpp_lib_source_location)
// The place of a call, taken as a default argument.
using CallSite = std::source_location;
#else
// clang 14 over libstdc++ 12 (the fuzz builds) has no std::source_location; the same from the builtins it has.
class CallSite {
public:
    [[nodiscard]] static constexpr CallSite current(
        const char *file = __builtin_FILE(),
        const char *function = __builtin_FUNCTION(),
        std::uint_least32_t line = __builtin_LINE()) noexcept {
        CallSite site;
        site.file_ = file;
        site.function_ = function;
        site.line_ = line;
        return site;
    }
    [[nodiscard]] constexpr const char *file_name() const noexcept { return file_; }
    [[nodiscard]] constexpr const char *function_name() const noexcept { return function_; }
    [[nodiscard]] constexpr std::uint_least32_t line() const noexcept { return line_; }

private:
    const char *file_ = "";
    const char *function_ = "";
    std::uint_least32_t line_ = 0;
};
#endif

// Where a record was written. The texts must outlive the log call (literals from __FILE__/__func__ or
// CallSite do).
struct SourceLocation {
    std::string_view file;
    std::string_view function;
    std::uint32_t line = 0;

    // Takes the bare function name out of the compiler's full signature ("void a::B::run(int)" gives "run").
    [[nodiscard]] static SourceLocation from(const CallSite &where) noexcept;
};

// The bare name of a function in a signature as CallSite::function_name() writes it.
[[nodiscard]] std::string_view bareFunctionName(std::string_view signature) noexcept;

} // namespace platform::logging
