#include "app/Acknowledgements.h"

#include "platform/foundation/Bundle.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace app {

std::vector<Acknowledgement> loadAcknowledgements(const platform::foundation::Bundle &bundle) {
    std::vector<Acknowledgement> list;
    auto path = bundle.pathForResource("allLicenses", "json");
    if (!path) {
        return list;
    }
    std::ifstream in(*path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto json = nlohmann::json::parse(text.str(), nullptr, false);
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
