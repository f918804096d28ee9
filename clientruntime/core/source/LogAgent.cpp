#include "clientruntime/LogAgent.h"

namespace clientruntime {

void LogAgent::logAt(
    LogAgentLevel level,
    Deferred<std::string> message,
    std::string_view file,
    std::string_view function,
    std::uint64_t line) const {
    auto noMetadata = [] { return std::optional<Metadata>(); };
    auto module = [file] {
        const std::size_t slash = file.find('/');
        return slash == std::string_view::npos ? std::string("n/a") : std::string(file.substr(0, slash));
    };
    log(level, message, noMetadata, module, file, function, line);
}

} // namespace clientruntime
