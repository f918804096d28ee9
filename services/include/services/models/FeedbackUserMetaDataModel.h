#pragma once

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// Who sends a feedback and from which session. Every key but customerRef is required.
struct FeedbackUserMetaDataModel : common::Clonable<FeedbackUserMetaDataModel> {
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

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("stackName", stackName);
        out.encode("region", region);
        out.encode("imageBuilderSession", imageBuilderSession);
        out.encode("tazuAccountId", tazuAccountId);
        out.encode("userId", userId);
        out.encode("authType", authType);
        out.encode("customerRef", customerRef);
        out.encode("appBlockBuilderSession", appBlockBuilderSession);
    }
    // A missing or null required key fails with keyNotFound or valueNotFound.
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("stackName", stackName);
        in.decode("region", region);
        in.decode("imageBuilderSession", imageBuilderSession);
        in.decode("tazuAccountId", tazuAccountId);
        in.decode("userId", userId);
        in.decode("authType", authType);
        in.decode("customerRef", customerRef);
        in.decode("appBlockBuilderSession", appBlockBuilderSession);
    }

    // The JSON of a copy; "<FeedbackUserMetaDataModel.description.failed!>" on failure.
    [[nodiscard]] std::string description() const;

    friend bool operator==(const FeedbackUserMetaDataModel &, const FeedbackUserMetaDataModel &) = default;
};

} // namespace services
