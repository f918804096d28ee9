/*
 * Finds the bundle that holds the viewer's resources and reads named colours from JSON files in
 * it. Colour lookup goes through the bundle lookup first and reports a missing or malformed
 * resource as an empty optional.
 */
#include "viewer/ViewerResources.h"

#include "platform/foundation/ResourceError.h"

#include <nlohmann/json.hpp>

namespace viewer {

// Prefers the separate resource folder and falls back to the main bundle if that folder is absent
// or cannot be opened as a bundle.
std::shared_ptr<const platform::foundation::Bundle> viewerResources() {
    auto main = platform::foundation::Bundle::main();
    if (auto folder = main->pathForResource("TarnikClientViewerLibResources", "")) {
        if (auto bundle = platform::foundation::Bundle::atPath(*folder)) {
            return bundle;
        }
    }
    return main;
}

std::optional<platform::ui::Color> viewerNamedColor(std::string_view name, platform::ui::Appearance appearance) {
    auto bundle = viewerResources();
    if (!bundle) {
        return std::nullopt;
    }
    std::string text;
    try {
        text = bundle->contentsOfResource(name, "json");
    } catch (const platform::foundation::ResourceError &) {
        return std::nullopt;
    }
    // With exceptions turned off, a syntax error gives a discarded value, which the object check
    // below rejects.
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    // A file without either key is one flat colour used for both appearances. With only "light"
    // present, a dark request gives nothing.
    if (json.contains("light") || json.contains("dark")) {
        const char *look = appearance == platform::ui::Appearance::dark ? "dark" : "light";
        if (!json.contains(look) || !json[look].is_object()) {
            return std::nullopt;
        }
        json = json[look];
    }
    auto component = [&](const char *key, double fallback) {
        return json.contains(key) && json[key].is_number() ? json[key].get<double>() : fallback;
    };
    // A missing or non-numeric component takes its fallback, so {"red": 0.5} becomes 0.5, 0, 0
    // with alpha 1.
    return platform::ui::Color{component("red", 0), component("green", 0), component("blue", 0), component("alpha", 1)};
}

} // namespace viewer
