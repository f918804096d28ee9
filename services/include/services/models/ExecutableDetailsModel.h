#pragma once

#include "services/models/RecordDescription.h"

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// How an application is started.
struct ExecutableDetailsModel : DescribedRecord<ExecutableDetailsModel> {
    std::optional<std::string> executableParameters;
    std::optional<std::string> executablePath;
    std::optional<std::string> workingDirectory;

    template <class Fields> void fields(Fields &f) {
        f("executableParameters", executableParameters);
        f("executablePath", executablePath);
        f("workingDirectory", workingDirectory);
    }

    friend bool operator==(const ExecutableDetailsModel &, const ExecutableDetailsModel &) = default;
};

} // namespace services
