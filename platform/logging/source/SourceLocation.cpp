/*
 * Cuts a function signature down to its bare name: "void app::Foo::run(int)" loses the part from
 * the parenthesis on, then the part up to the last colon or space, leaving "run".
 */
#include "platform/logging/SourceLocation.h"

namespace platform::logging {

std::string_view bareFunctionName(std::string_view signature) noexcept {
    std::string_view head = signature.substr(0, signature.find('('));
    while (!head.empty() && head.back() == ' ') {
        head.remove_suffix(1);
    }
    std::size_t cut = head.find_last_of(": ");
    return cut == std::string_view::npos ? head : head.substr(cut + 1);
}

SourceLocation SourceLocation::from(const CallSite &where) noexcept {
    return SourceLocation{where.file_name(), bareFunctionName(where.function_name()), where.line()};
}

} // namespace platform::logging
