#pragma once

#include "services/IJsonConverterService.h"

#include "common/JsonUtility.h"

#include "platform/logging/Logger.h"

#include <memory>

namespace services {

// The converter over the process-wide JsonUtility; holds no mutable state.
class JsonConverterService : public IJsonConverterService {
public:
    JsonConverterService();

protected:
    std::string serializeValue(const platform::foundation::Value &value, const std::string &description) override;
    common::Data serializeDataValue(const platform::foundation::Value &value, const std::string &description) override;
    platform::foundation::Value deserializeValue(std::string_view text) override;
    platform::foundation::Value deserializeDataValue(const common::Data &jsonData) override;

private:
    platform::logging::Logger logger;
    std::shared_ptr<common::JsonUtility> jsonUtility;
};

} // namespace services
