#pragma once

#include "services/models/RecordDescription.h"

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// Who sends a feedback and from which session. Every key but customerRef is required.
struct FeedbackUserMetaDataModel : DescribedRecord<FeedbackUserMetaDataModel> {
    std::string stackName;
    std::string region;
    bool imageBuilderSession = false;
    std::string tazuAccountId;
    std::string userId;
    std::string authType;
    std::optional<std::string> customerRef;
    bool appBlockBuilderSession = false;

    FeedbackUserMetaDataModel() = default;
    FeedbackUserMetaDataModel(
        std::string stackName,
        std::string tazuAccountId,
        std::string region,
        std::optional<std::string> customerRef,
        bool imageBuilderSession,
        std::string userId,
        std::string authType,
        bool appBlockBuilderSession)
        : stackName(std::move(stackName)), region(std::move(region)), imageBuilderSession(imageBuilderSession),
          tazuAccountId(std::move(tazuAccountId)), userId(std::move(userId)), authType(std::move(authType)),
          customerRef(std::move(customerRef)), appBlockBuilderSession(appBlockBuilderSession) {}

    template <class Fields> void fields(Fields &f) {
        f("stackName", stackName);
        f("region", region);
        f("imageBuilderSession", imageBuilderSession);
        f("tazuAccountId", tazuAccountId);
        f("userId", userId);
        f("authType", authType);
        f("customerRef", customerRef);
        f("appBlockBuilderSession", appBlockBuilderSession);
    }

    friend bool operator==(const FeedbackUserMetaDataModel &, const FeedbackUserMetaDataModel &) = default;
};

} // namespace services
