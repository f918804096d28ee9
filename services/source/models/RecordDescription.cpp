#include "services/models/RecordDescription.h"

#include "platform/foundation/UrlExtensions.h"

namespace services {

namespace detail {

std::string descriptionFailureText(std::string_view typeName) {
    // The unqualified name: "services::CatalogModel" and "(anonymous namespace)::Draft" end in their own.
    std::string_view name = typeName.substr(0, typeName.find('<'));
    if (auto colons = name.rfind("::"); colons != std::string_view::npos) {
        name.remove_prefix(colons + 2);
    }
    return "<" + std::string(name) + ".description.failed!>";
}

} // namespace detail

void maskUrlIn(std::optional<std::string> &url) {
    if (url) {
        *url = platform::foundation::maskedUrl(*url);
    }
}

} // namespace services
