#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform::foundation {
class Bundle;
}

namespace app {

// One package the application contains and its licence text.
struct Acknowledgement {
    std::string title;
    std::string license;
};

// The acknowledgements list of a bundle: the resource "allLicenses.json", a JSON array of objects with the
// texts "title" and "license", in the resource's order. Empty when the resource is missing or malformed.
[[nodiscard]] std::vector<Acknowledgement> loadAcknowledgements(const platform::foundation::Bundle &bundle);
// Of the main bundle.
[[nodiscard]] std::vector<Acknowledgement> loadAcknowledgements();

} // namespace app
