#pragma once

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// How an application is started.
struct ExecutableDetailsModel : common::Clonable<ExecutableDetailsModel> {
    std::optional<std::string> executableParameters;
    std::optional<std::string> executablePath;
    std::optional<std::string> workingDirectory;

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("executableParameters", executableParameters);
        out.encode("executablePath", executablePath);
        out.encode("workingDirectory", workingDirectory);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("executableParameters", executableParameters);
        in.decode("executablePath", executablePath);
        in.decode("workingDirectory", workingDirectory);
    }

    // The JSON of a copy; "<ExecutableDetailsModel.description.failed!>" when the copy or its encoding fails.
    [[nodiscard]] std::string description() const;

    friend bool operator==(const ExecutableDetailsModel &, const ExecutableDetailsModel &) = default;
};

} // namespace services
