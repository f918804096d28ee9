#pragma once

#include "services/models/ExecutableDetailsModel.h"
#include "services/models/LocationDetailsModel.h"
#include "services/models/RecordDescription.h"

#include "platform/foundation/Clonable.h"
#include "platform/foundation/Coding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace services {

// One application of a catalog. `description` is a member here; the record's text form is toString().
// The key "namespace" is held in namespace_.
struct ApplicationModel : platform::foundation::Clonable<ApplicationModel> {
    std::optional<std::string> appZerna;
    std::optional<std::string> appId;
    std::optional<std::string> appSourceZerna;
    std::optional<std::uint64_t> createdTime;
    std::optional<std::string> description;
    std::optional<std::string> displayName;
    std::optional<LocationDetailsModel> iconLocation;
    std::optional<std::vector<std::string>> instanceFamilies;
    std::optional<ExecutableDetailsModel> launchDetails;
    std::optional<std::string> name;
    std::optional<std::string> namespace_;
    std::optional<std::string> ownerAccountId;
    std::optional<std::vector<std::string>> platforms;
    std::optional<std::string> iconURL;
    std::optional<bool> enabled;

    template <class Fields> void fields(Fields &f) {
        f("appZerna", appZerna);
        f("appId", appId);
        f("appSourceZerna", appSourceZerna);
        f("createdTime", createdTime);
        f("description", description);
        f("displayName", displayName);
        f("iconLocation", iconLocation);
        f("instanceFamilies", instanceFamilies);
        f("launchDetails", launchDetails);
        f("name", name);
        f("namespace", namespace_);
        f("ownerAccountId", ownerAccountId);
        f("platforms", platforms);
        f("iconURL", iconURL);
        f("enabled", enabled);
    }

    // The default text form (RecordDescription.h), under another name as `description` is taken.
    [[nodiscard]] std::string toString() const { return recordDescription(*this); }

    friend bool operator==(const ApplicationModel &, const ApplicationModel &) = default;
};

} // namespace services
