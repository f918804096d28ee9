#pragma once

#include "services/IJsonConverterService.h"

#include "platform/foundation/JsonUtility.h"

#include "platform/logging/Logger.h"

#include <memory>

namespace services {

// The converter over the process-wide JsonUtility; holds no mutable state.
class JsonConverterService : public IJsonConverterService {
public:
    JsonConverterService();

protected:
    std::string serializeValue(const platform::foundation::Value &value, const std::string &description) override;
    platform::foundation::Data
    serializeDataValue(const platform::foundation::Value &value, const std::string &description) override;
    platform::foundation::Value deserializeValue(std::string_view text) override;
    platform::foundation::Value deserializeDataValue(const platform::foundation::Data &jsonData) override;

private:
    platform::logging::Logger logger;
    std::shared_ptr<platform::foundation::JsonUtility> jsonUtility;
};

} // namespace services
