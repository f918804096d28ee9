#include "services/models/RecordDescription.h"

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

std::string maskUrlQuery(std::string_view url) {
    auto question = url.find('?');
    if (question == std::string_view::npos) {
        return std::string(url);
    }
    return std::string(url.substr(0, question + 1)) + "xxx";
}

void maskUrlQueryIn(std::optional<std::string> &url) {
    if (url) {
        *url = maskUrlQuery(*url);
    }
}

} // namespace services
