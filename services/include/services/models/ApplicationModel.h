#pragma once

#include "services/models/ExecutableDetailsModel.h"
#include "services/models/LocationDetailsModel.h"

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace services {

// One application of a catalog. `description` is a member here; the record's text form is toString().
// The key "namespace" is held in namespace_.
struct ApplicationModel : common::Clonable<ApplicationModel> {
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

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("appZerna", appZerna);
        out.encode("appId", appId);
        out.encode("appSourceZerna", appSourceZerna);
        out.encode("createdTime", createdTime);
        out.encode("description", description);
        out.encode("displayName", displayName);
        out.encode("iconLocation", iconLocation);
        out.encode("instanceFamilies", instanceFamilies);
        out.encode("launchDetails", launchDetails);
        out.encode("name", name);
        out.encode("namespace", namespace_);
        out.encode("ownerAccountId", ownerAccountId);
        out.encode("platforms", platforms);
        out.encode("iconURL", iconURL);
        out.encode("enabled", enabled);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("appZerna", appZerna);
        in.decode("appId", appId);
        in.decode("appSourceZerna", appSourceZerna);
        in.decode("createdTime", createdTime);
        in.decode("description", description);
        in.decode("displayName", displayName);
        in.decode("iconLocation", iconLocation);
        in.decode("instanceFamilies", instanceFamilies);
        in.decode("launchDetails", launchDetails);
        in.decode("name", name);
        in.decode("namespace", namespace_);
        in.decode("ownerAccountId", ownerAccountId);
        in.decode("platforms", platforms);
        in.decode("iconURL", iconURL);
        in.decode("enabled", enabled);
    }

    // The JSON of a copy; "<ApplicationModel.description.failed!>" when the copy or its encoding fails.
    [[nodiscard]] std::string toString() const;

    friend bool operator==(const ApplicationModel &, const ApplicationModel &) = default;
};

} // namespace services
