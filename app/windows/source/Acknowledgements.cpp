#include "app/windows/Acknowledgements.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/ResourceError.h"

#include <nlohmann/json.hpp>

namespace app {

std::vector<Acknowledgement> loadAcknowledgements(const platform::foundation::Bundle &bundle) {
    std::vector<Acknowledgement> list;
    std::string text;
    try {
        text = bundle.contentsOfResource("allLicenses", "json");
    } catch (const platform::foundation::ResourceError &) {
        return list;
    }
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_array()) {
        return list;
    }
    for (const auto &entry : json) {
        if (entry.is_object() && entry.contains("title") && entry["title"].is_string() && entry.contains("license") &&
            entry["license"].is_string()) {
            list.push_back({entry["title"].get<std::string>(), entry["license"].get<std::string>()});
        }
    }
    return list;
}

std::vector<Acknowledgement> loadAcknowledgements() {
    auto bundle = platform::foundation::Bundle::main();
    return bundle ? loadAcknowledgements(*bundle) : std::vector<Acknowledgement>{};
}

} // namespace app
